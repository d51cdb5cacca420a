#pragma once
// The mesh component (engine slot 42): every GPU mesh (a vertex and a 32-bit index buffer made
// from a tlv::MeshData) in the "Mesh" table; id 0 is the Null mesh, a cube of side 3.
#include "core/Array.hpp"
#include "platform/gpu/Device.hpp"
#include "render3d/MeshData.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

struct MeshData11 {
  OrientedBox bounds;
  gpu::Ref<gpu::Buffer> vertexBuffer;
  gpu::Ref<gpu::Buffer> indexBuffer;
  uint32 vertexCount = 0;
  uint32 indexCount = 0;
  uint32 stride = 0;
  bool initialized = false;
  bool dynamic = false;
};

class ITalvoMesh {
public:
  virtual ~ITalvoMesh() = default;
  virtual bool init() = 0;
  // The id of a new mesh; 0 when the data is empty or refers past its vertices, or the buffers
  // cannot be made.
  virtual uint32 create(const MeshData& data, bool dynamic) = 0;
  virtual void release(uint32 id) = 0;
  virtual uint32 vertexCount(uint32 id) = 0;
  virtual uint32 indexCount(uint32 id) = 0;
  // The bounds of the data the mesh was made from.
  virtual OrientedBox boundingBox(uint32 id) = 0;
  // Rewrite a dynamic mesh with as many elements as it holds; with `wait` false a buffer still
  // in use fails at once. False leaves the old contents.
  virtual bool fillIndices(uint32 id, const Array<uint32>& indices, bool wait) = 0;
  virtual bool fillVertices(uint32 id, const Array<MeshVertex>& vertices, bool wait) = 0;
  // Vertex buffer at input slot 0 (stride 32), index buffer as R32_UINT.
  virtual void bindBuffers(uint32 id) = 0;
};

class CMeshD3D11 : public ITalvoMesh {
public:
  static constexpr uint32 Stride = sizeof(MeshVertex);

  CMeshD3D11();
  ~CMeshD3D11() override;

  // Takes the device of the graphics component.
  bool init() override;
  // As init, on the given device (tests).
  bool init(gpu::Device* device);
  uint32 create(const MeshData& data, bool dynamic) override;
  void release(uint32 id) override;
  uint32 vertexCount(uint32 id) override;
  uint32 indexCount(uint32 id) override;
  OrientedBox boundingBox(uint32 id) override;
  bool fillIndices(uint32 id, const Array<uint32>& indices, bool wait) override;
  bool fillVertices(uint32 id, const Array<MeshVertex>& vertices, bool wait) override;
  void bindBuffers(uint32 id) override;

  // The record of an id (id 0 the Null mesh); null for an id the table does not hold.
  std::shared_ptr<MeshData11> get(uint32 id) const { return meshes_.get(id); }
  size_t size() const { return meshes_.size(); }

private:
  std::shared_ptr<MeshData11> make(const MeshData& data, bool dynamic);

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  HandleManager<MeshData11> meshes_;
};

} // namespace tlv
