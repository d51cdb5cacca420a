#pragma once
// The post effect component (engine slot 48): while the application's pixel shader is set, the
// finished frame reaches the back buffer through it. Constant data given during a frame are
// queued and bound with the shader by apply, in the frame's flush, which consumes the queue.
#include "core/Array.hpp"
#include "core/Types.hpp"
#include "graphics/Shader.hpp"

namespace tlv {

class ITalvoShader;

class ITalvoPostEffect {
public:
  virtual ~ITalvoPostEffect() = default;
  // A post-effect pixel shader is set.
  virtual bool isActive() const = 0;
  // Drops the queue and sets the shader.
  virtual void begin(const PixelShader& shader) = 0;
  // Queues `count` 16-byte vectors for the buffer at the slot; ignored unless the stage is 1
  // (pixel), the data are 16-byte aligned and count is at most 4096.
  virtual void setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                           uint32 count) = 0;
  // Drops the shader and the queue.
  virtual void end() = 0;
  // Binds the shader and uploads the queued buffers in order through the shader table the
  // full-screen pass draws with, then empties the queue.
  virtual void apply(ITalvoShader& shaders) = 0;
};

class CPostEffect : public ITalvoPostEffect {
public:
  static constexpr uint32 MaxVectors = 4096;

  struct alignas(16) Vector {
    float v[4];
  };
  struct Binding {
    ConstantBufferBase buffer;
    int32 stage;
    int32 slot;
    int32 first;
    int32 count;
  };

  bool isActive() const override { return !shader_.isEmpty(); }
  void begin(const PixelShader& shader) override;
  void setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data, uint32 count) override;
  void end() override;
  void apply(ITalvoShader& shaders) override;

  const Array<Binding>& pending() const noexcept { return bindings_; }
  const Array<Vector>& constants() const noexcept { return constants_; }

private:
  void drop();

  PixelShader shader_;
  Array<Vector> constants_;
  Array<Binding> bindings_;
};

} // namespace tlv
