#pragma once
// Shader handles and constant buffers. tlv::VertexShader and tlv::PixelShader hold an id of the
// shader component; the last copy gives it back. tlv::ConstantBufferBase is a lazily created
// constant buffer whose copies share one GPU buffer.
#include <memory>

#include "core/Types.hpp"
#include "io/ByteArray.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

namespace gpu {
class Buffer;
} // namespace gpu

class ITalvoShader;
struct D3D11VertexShader;
struct D3D11PixelShader;

// 0 vertex stage; any other value is the pixel stage.
enum class ShaderStage : int32 { VS = 0, PS = 1 };

namespace detail {

// The shared holder of one shader id: the last copy gives it back to the shader component
// (releaseVS or releasePS) while the engine and the component exist.
template <ShaderStage Stage>
class ShaderIdHolder {
public:
  explicit ShaderIdHolder(uint32 id = 0) noexcept : id_(id) {}
  ShaderIdHolder(const ShaderIdHolder&) = delete;
  ShaderIdHolder& operator=(const ShaderIdHolder&) = delete;
  ~ShaderIdHolder();
  uint32 id() const noexcept { return id_; }

private:
  uint32 id_;
};

extern template class ShaderIdHolder<ShaderStage::VS>;
extern template class ShaderIdHolder<ShaderStage::PS>;

} // namespace detail

class VertexShader {
public:
  VertexShader();
  // A compiled shader container, or a source file compiled at run time; empty on failure.
  explicit VertexShader(const FilePath& path, bool preload = false);

  uint32 id() const noexcept;
  bool isEmpty() const noexcept { return id() == 0; }
  const D3D11VertexShader* getData() const;
  void release();

private:
  std::shared_ptr<detail::ShaderIdHolder<ShaderStage::VS>> handle_;
};

class PixelShader {
public:
  PixelShader();
  explicit PixelShader(const FilePath& path, bool preload = false);

  uint32 id() const noexcept;
  bool isEmpty() const noexcept { return id() == 0; }
  const D3D11PixelShader* getData() const;
  void release();

private:
  std::shared_ptr<detail::ShaderIdHolder<ShaderStage::PS>> handle_;
};

class ConstantBufferBase {
public:
  static constexpr uint32 MaxSize = 65536;

  struct ConstantBufferDetail {
    std::shared_ptr<gpu::Buffer> buffer;
    uint32 size = 0;
  };

  ConstantBufferBase();

  // Declares the byte size (a multiple of 16, at most 65536); false when too large.
  bool init(uint32 size);
  // Makes the buffer on first use; false when the size is 0 or the device refuses it.
  bool create();
  // The stored buffer (made on first use), or null.
  const std::shared_ptr<gpu::Buffer>* getBuffer();
  // Replaces the whole content; false when size differs from the declared size.
  bool update(const void* data, uint32 size);
  uint32 size() const noexcept { return detail_->size; }

private:
  std::shared_ptr<ConstantBufferDetail> detail_;
};

namespace detail {

// Compiles a source file with the entry point "VS" (vertex stage) or "PS".
bool compileShaderFile(const FilePath& path, ByteArray& bytecode, ShaderStage stage, uint32 flags);

} // namespace detail

} // namespace tlv
