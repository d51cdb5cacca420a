#pragma once
// tlv::Renderer2DBuffer: the 2D renderer's CPU arrays of one frame (grown by doubling, kept for
// later frames), its batches of at most 65536 vertices and 524288 indices, and the two ring-style
// dynamic GPU buffers of four batches each that the batches are uploaded into, behind each other
// across frames, plus the immutable quad index buffer.
#include "core/Array.hpp"
#include "graphics/Vertex2D.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv {

class Renderer2DCommandList;

class Renderer2DBuffer {
public:
  static constexpr uint32 BatchVertices = 0x10000;
  static constexpr uint32 BatchIndices = 0x80000;
  static constexpr uint32 FrameVertexLimit = 0x400000;
  static constexpr uint32 QuadCount = 10000;

  struct Batch {
    uint32 firstVertex = 0;
    uint32 firstIndex = 0;
  };
  struct Upload {
    uint32 baseVertex = 0;
    uint32 startIndex = 0;
    bool ok = true; // false: a map failed, the batch is not on the GPU
  };
  // Where one shape writes; valid until the next reserve.
  struct Room {
    Vertex2D* vertices = nullptr;
    uint32* indices = nullptr;
    uint32 baseIndex = 0;
  };

  Renderer2DBuffer();

  // Creates (or re-creates) the three GPU buffers, then resetFrame.
  bool createBuffers(gpu::Device& device);
  // Room for n vertices and m indices; a new batch (and a NextBatch record) when the current one
  // cannot take them. False, with nothing changed, past the frame's vertex limit or for a shape
  // that fits no batch.
  bool reserve(uint32 vertexCount, uint32 indexCount, Renderer2DCommandList& commands, Room& room);
  void resetFrame();
  // Copies the next batch to the GPU buffers.
  Upload uploadBatch(gpu::Context& context);
  void bindBuffers(gpu::Context& context) const;
  void bindQuadIndexBuffer(gpu::Context& context) const;

  uint32 frameVertexCount() const { return frameVertexCount_; }
  uint32 frameIndexCount() const { return frameIndexCount_; }
  const Array<Batch>& batches() const { return batches_; }
  const Vertex2D* vertices() const { return vertices_.data(); }
  const uint32* indices() const { return indices_.data(); }
  size_t vertexRoom() const { return vertices_.size(); }
  size_t indexRoom() const { return indices_.size(); }
  uint32 gpuVertexPos() const { return gpuVertexPos_; }
  uint32 gpuIndexPos() const { return gpuIndexPos_; }
  const gpu::Buffer* vertexRing() const { return vertexBuffer_.get(); }
  const gpu::Buffer* indexRing() const { return indexBuffer_.get(); }

private:
  gpu::Ref<gpu::Buffer> vertexBuffer_;
  gpu::Ref<gpu::Buffer> indexBuffer_;
  gpu::Ref<gpu::Buffer> quadIndexBuffer_;
  Array<Vertex2D> vertices_;
  Array<uint32> indices_;
  uint32 gpuIndexPos_ = 0;
  uint32 gpuVertexPos_ = 0;
  uint32 frameVertexCount_ = 0;
  uint32 frameIndexCount_ = 0;
  uint32 batchVertexCount_ = 0;
  uint32 batchIndexCount_ = 0;
  uint32 nextUploadBatch_ = 0;
  Array<Batch> batches_;
};

} // namespace tlv
