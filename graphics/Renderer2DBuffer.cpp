#include "graphics/Renderer2DBuffer.hpp"

#include <cstring>
#include <limits>

#include "graphics/Renderer2DCommandList.hpp"

namespace tlv {

namespace {

// Each ring holds four batches: the batches of a frame and of the next go behind each other
// without a wait, and only a wrap discards. A map that discards waits, on a driver that cannot
// rename the buffer, until every draw reading the ring is done, so a ring of one batch split a
// frame of several batches into as many waits.
constexpr uint32 RingBatches = 4;
constexpr uint32 RingVertices = RingBatches * Renderer2DBuffer::BatchVertices;
constexpr uint32 RingIndices = RingBatches * Renderer2DBuffer::BatchIndices;

// Copies count elements into the ring at pos (restarting at 0 with a discard when they do not
// fit); false when the map fails. pos becomes the end of the copy, at the start of the copy.
template <class T>
bool copyToRing(gpu::Context& context, gpu::Buffer& buffer, uint32 capacity, uint32& pos, const T* data, uint32 count,
                uint32& copiedAt) {
  gpu::MapType type = gpu::MapType::WriteNoOverwrite;
  if (pos + count > capacity) {
    pos = 0;
    type = gpu::MapType::WriteDiscard;
  }
  copiedAt = pos;
  gpu::MappedSubresource mapped;
  if (gpu::Failed(context.map(&buffer, 0, type, 0, &mapped)) || !mapped.data) return false;
  std::memcpy(static_cast<T*>(mapped.data) + pos, data, sizeof(T) * count);
  context.unmap(&buffer, 0);
  pos += count;
  return true;
}

} // namespace

Renderer2DBuffer::Renderer2DBuffer() : vertices_(4096), indices_(8192), batches_{Batch{}} {}

bool Renderer2DBuffer::createBuffers(gpu::Device& device) {
  vertexBuffer_.reset();
  gpu::BufferDesc vb;
  vb.byteWidth = RingVertices * sizeof(Vertex2D);
  vb.usage = gpu::Usage::Dynamic;
  vb.bindFlags = gpu::BindFlag::VertexBuffer;
  vb.cpuAccessFlags = gpu::CpuAccess::Write;
  if (gpu::Failed(device.createBuffer(vb, nullptr, &vertexBuffer_))) return false;

  indexBuffer_.reset();
  gpu::BufferDesc ib = vb;
  ib.byteWidth = RingIndices * sizeof(uint32);
  ib.bindFlags = gpu::BindFlag::IndexBuffer;
  if (gpu::Failed(device.createBuffer(ib, nullptr, &indexBuffer_))) return false;

  quadIndexBuffer_.reset();
  Array<uint32> quads(QuadCount * 6);
  for (uint32 k = 0; k < QuadCount; ++k) {
    const uint32 v = 4 * k;
    const uint32 pattern[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
    std::memcpy(&quads[6 * k], pattern, sizeof pattern);
  }
  gpu::BufferDesc qb;
  qb.byteWidth = QuadCount * 6 * sizeof(uint32);
  qb.usage = gpu::Usage::Immutable;
  qb.bindFlags = gpu::BindFlag::IndexBuffer;
  gpu::SubresourceData initial;
  initial.sysMem = quads.data();
  if (gpu::Failed(device.createBuffer(qb, &initial, &quadIndexBuffer_))) return false;

  resetFrame();
  return true;
}

bool Renderer2DBuffer::reserve(uint32 n, uint32 m, Renderer2DCommandList& commands, Room& room) {
  // One shape must fit one batch.
  if (n > BatchVertices || m > BatchIndices) return false;
  const uint64 vertexNeed = uint64{frameVertexCount_} + n;
  if (vertexNeed > vertices_.size()) {
    if (vertexNeed > FrameVertexLimit) return false;
    size_t size = vertices_.size();
    while (size < vertexNeed) size *= 2;
    vertices_.resize(size);
  }
  const uint64 indexNeed = uint64{frameIndexCount_} + m;
  if (indexNeed > std::numeric_limits<uint32>::max()) return false;
  if (indexNeed > indices_.size()) {
    size_t size = indices_.size();
    while (size < indexNeed) size *= 2;
    indices_.resize(size, 0);
  }
  if (batchVertexCount_ + n > BatchVertices || batchIndexCount_ + m > BatchIndices) {
    batches_.push_back({frameVertexCount_, frameIndexCount_});
    batchVertexCount_ = 0;
    batchIndexCount_ = 0;
    commands.nextBatch();
  }
  room.vertices = vertices_.data() + frameVertexCount_;
  room.indices = indices_.data() + frameIndexCount_;
  room.baseIndex = batchVertexCount_;
  frameVertexCount_ += n;
  frameIndexCount_ += m;
  batchVertexCount_ += n;
  batchIndexCount_ += m;
  return true;
}

void Renderer2DBuffer::resetFrame() {
  frameVertexCount_ = frameIndexCount_ = 0;
  batchVertexCount_ = batchIndexCount_ = 0;
  nextUploadBatch_ = 0;
  batches_.assign(1, Batch{});
}

Renderer2DBuffer::Upload Renderer2DBuffer::uploadBatch(gpu::Context& context) {
  if (nextUploadBatch_ >= batches_.size() || !vertexBuffer_ || !indexBuffer_) return {0, 0, false};
  const uint32 k = nextUploadBatch_;
  const Batch& batch = batches_[k];
  const bool last = k + 1 == batches_.size();
  const uint32 vertexEnd = last ? frameVertexCount_ : batches_[k + 1].firstVertex;
  const uint32 indexEnd = last ? frameIndexCount_ : batches_[k + 1].firstIndex;
  // The batch counts as done even when a map fails, so that later batches upload their own data.
  ++nextUploadBatch_;
  Upload result;
  if (!copyToRing(context, *indexBuffer_, RingIndices, gpuIndexPos_, indices_.data() + batch.firstIndex,
                  indexEnd - batch.firstIndex, result.startIndex) ||
      !copyToRing(context, *vertexBuffer_, RingVertices, gpuVertexPos_, vertices_.data() + batch.firstVertex,
                  vertexEnd - batch.firstVertex, result.baseVertex))
    return {0, 0, false};
  return result;
}

void Renderer2DBuffer::bindBuffers(gpu::Context& context) const {
  const gpu::Ref<gpu::Buffer> buffers[3] = {vertexBuffer_, nullptr, nullptr};
  const uint32 strides[3] = {sizeof(Vertex2D), 0, 0};
  const uint32 offsets[3] = {0, 0, 0};
  context.iaSetVertexBuffers(0, 3, buffers, strides, offsets);
  context.iaSetIndexBuffer(indexBuffer_, gpu::Format::R32_Uint, 0);
}

void Renderer2DBuffer::bindQuadIndexBuffer(gpu::Context& context) const {
  const gpu::Ref<gpu::Buffer> buffers[3];
  const uint32 strides[3] = {0, 0, 0};
  const uint32 offsets[3] = {0, 0, 0};
  context.iaSetVertexBuffers(0, 3, buffers, strides, offsets);
  context.iaSetIndexBuffer(quadIndexBuffer_, gpu::Format::R32_Uint, 0);
}

} // namespace tlv
