#pragma once
// tlv::LineBuffer3D: the forward renderer's line vertices and 32-bit indices of the frame in CPU
// arrays, streamed batch by batch into fixed dynamic GPU buffers of 16,384 vertices and 131,072
// indices: appended with no-overwrite maps, discarded when a batch would not fit.
#include <utility>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Float4.hpp"
#include "platform/gpu/Device.hpp"
#include "render3d/Render3DCommand.hpp"

namespace tlv {

// A line vertex: position, then an R8G8B8A8_UNORM colour.
struct LineVertex3D {
  Float3 position;
  Color color;
};

static_assert(sizeof(LineVertex3D) == 16);

class LineBuffer3D {
public:
  static constexpr uint32 BatchVertices = 16384;
  static constexpr uint32 BatchIndices = 131072;
  static constexpr uint32 MaxVertices = 4194304;
  static constexpr uint32 InitialCapacity = 1024;

  LineBuffer3D();

  bool create(gpu::Device& device);
  // Room for v vertices and i indices at *vertices and *indices. The indices count from the
  // batch's first vertex: the caller adds *baseVertex. A LineBatch command is appended to
  // `commands` first when either limit of a batch would be passed. False, with nothing changed,
  // for more than a batch at once or past the frame's maximum of vertices.
  bool allocate(uint32 v, uint32 i, Array<ForwardCommand>& commands, LineVertex3D** vertices, uint32** indices,
                uint32* baseVertex);
  // The vertex buffer at slot 0 (stride 16, slots 1 and 2 empty), the index buffer as R32_UINT.
  void bind(gpu::Context& context);
  // Uploads the next batch: (base vertex, start index) on the GPU; (0, 0) when a map fails.
  std::pair<int32, int32> upload(gpu::Context& context);
  void reset();
  bool isEmpty() const { return vertexCount_ == 0; }

  uint32 vertexCount() const { return vertexCount_; }
  uint32 indexCount() const { return indexCount_; }
  uint32 batchCount() const { return static_cast<uint32>(batchStarts_.size()); }

private:
  gpu::Ref<gpu::Buffer> vertexBuffer_;
  gpu::Ref<gpu::Buffer> indexBuffer_;
  Array<LineVertex3D> vertices_;
  Array<uint32> indices_;
  uint32 indexPosition_ = 0;
  uint32 vertexPosition_ = 0;
  uint32 vertexCount_ = 0;
  uint32 indexCount_ = 0;
  uint32 batchVertices_ = 0;
  uint32 batchIndices_ = 0;
  uint32 nextBatch_ = 0;
  Array<std::pair<uint32, uint32>> batchStarts_;
};

} // namespace tlv
