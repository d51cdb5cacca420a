/*
 * Gathers line vertices and indices on the CPU and streams them to a vertex and an index buffer.
 * allocate hands out room and opens a batch when either kind would overflow, recording a LineBatch
 * command; upload sends one batch per call in the same order. Indices are relative to their batch,
 * so a batch can land anywhere in the vertex buffer and the draw only needs the base vertex that
 * upload returns.
 */
#include "render3d/LineBuffer3D.hpp"

#include <cstring>

namespace tlv {

namespace {

gpu::Ref<gpu::Buffer> makeDynamic(gpu::Device& device, uint32 bytes, uint32 bindFlag) {
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = bindFlag;
  desc.cpuAccessFlags = gpu::CpuAccess::Write;
  gpu::Ref<gpu::Buffer> buffer;
  if (gpu::Failed(device.createBuffer(desc, nullptr, &buffer))) return nullptr;
  return buffer;
}

// Appends `count` elements of `size` bytes at `*position` of a buffer of `capacity` elements,
// starting over with a discarding map when they would not fit. The position they landed at, or
// -1 when the map fails (the position then stays).
int64 append(gpu::Context& context, gpu::Buffer* buffer, uint32* position, uint32 capacity, const void* data,
             uint32 count, size_t size) {
  gpu::MapType mode = gpu::MapType::WriteNoOverwrite;
  uint32 at = *position;
  // In a buffer of 16,384, 10 elements at 16,380 do not fit and are written from 0 after a
  // discard; at 16,374 they fit exactly.
  if (at + count > capacity) {
    mode = gpu::MapType::WriteDiscard;
    at = 0;
  }
  gpu::MappedSubresource mapped;
  if (!buffer || gpu::Failed(context.map(buffer, 0, mode, 0, &mapped))) return -1;
  if (count > 0) std::memcpy(static_cast<uint8*>(mapped.data) + at * size, data, count * size);
  context.unmap(buffer, 0);
  *position = at + count;
  return at;
}

} // namespace

LineBuffer3D::LineBuffer3D() : vertices_(InitialCapacity), indices_(InitialCapacity), batchStarts_{{0, 0}} {}

bool LineBuffer3D::create(gpu::Device& device) {
  vertexBuffer_.reset();
  indexBuffer_.reset();
  vertexBuffer_ = makeDynamic(device, BatchVertices * sizeof(LineVertex3D), gpu::BindFlag::VertexBuffer);
  indexBuffer_ = makeDynamic(device, BatchIndices * sizeof(uint32), gpu::BindFlag::IndexBuffer);
  reset();
  return vertexBuffer_ && indexBuffer_;
}

bool LineBuffer3D::allocate(uint32 v, uint32 i, Array<ForwardCommand>& commands, LineVertex3D** vertices,
                            uint32** indices, uint32* baseVertex) {
  // More than a batch would not fit the GPU buffers.
  if (v > BatchVertices || i > BatchIndices) return false;
  // The vertex maximum is tested before anything is resized or counted, so a refusal changes
  // nothing. Indices have no frame maximum of their own and simply grow by doubling.
  const uint64 neededVertices = static_cast<uint64>(vertexCount_) + v;
  if (neededVertices > MaxVertices) return false;
  if (neededVertices > vertices_.size()) {
    size_t size = vertices_.size();
    while (size < neededVertices) size *= 2;
    vertices_.resize(size);
  }
  const uint64 neededIndices = static_cast<uint64>(indexCount_) + i;
  if (neededIndices > indices_.size()) {
    size_t size = indices_.size();
    while (size < neededIndices) size *= 2;
    indices_.resize(size);
  }
  // Both kinds move to the new batch together, even if only one is full. With two vertices and two
  // indices per line, 8,192 lines fill a batch and the next line opens one at {16384, 16384}.
  if (batchVertices_ + v > BatchVertices || batchIndices_ + i > BatchIndices) {
    batchStarts_.emplace_back(vertexCount_, indexCount_);
    batchVertices_ = batchIndices_ = 0;
    commands.push_back(ForwardCommand::Make(ForwardCommandType::LineBatch));
  }
  if (vertices) *vertices = vertices_.data() + vertexCount_;
  if (indices) *indices = indices_.data() + indexCount_;
  // Read after the batch check, so it is 0 for the first request of a new batch.
  if (baseVertex) *baseVertex = batchVertices_;
  vertexCount_ += v;
  indexCount_ += i;
  batchVertices_ += v;
  batchIndices_ += i;
  return true;
}

// Replaces all three vertex slots, so the instance buffers bound for mesh draws must be bound
// again afterwards.
void LineBuffer3D::bind(gpu::Context& context) {
  const gpu::Ref<gpu::Buffer> buffers[3] = {vertexBuffer_, nullptr, nullptr};
  const uint32 strides[3] = {sizeof(LineVertex3D), 0, 0};
  const uint32 offsets[3] = {0, 0, 0};
  context.iaSetVertexBuffers(0, 3, buffers, strides, offsets);
  context.iaSetIndexBuffer(indexBuffer_, gpu::Format::R32_Uint, 0);
}

std::pair<int32, int32> LineBuffer3D::upload(gpu::Context& context) {
  const uint32 batch = nextBatch_++;
  if (batch >= batchStarts_.size()) return {0, 0};
  const auto [firstVertex, firstIndex] = batchStarts_[batch];
  // The last batch has no successor to mark its end, so the running totals do.
  const bool last = batch + 1 >= batchStarts_.size();
  const uint32 endVertex = last ? vertexCount_ : batchStarts_[batch + 1].first;
  const uint32 endIndex = last ? indexCount_ : batchStarts_[batch + 1].second;
  // The two write positions move independently, and one buffer may be discarded while the other is
  // appended to. If the vertex map fails after this, the index position has already advanced.
  const int64 start = append(context, indexBuffer_.get(), &indexPosition_, BatchIndices, indices_.data() + firstIndex,
                             endIndex - firstIndex, sizeof(uint32));
  if (start < 0) return {0, 0};
  const int64 base = append(context, vertexBuffer_.get(), &vertexPosition_, BatchVertices,
                            vertices_.data() + firstVertex, endVertex - firstVertex, sizeof(LineVertex3D));
  if (base < 0) return {0, 0};
  return {static_cast<int32>(base), static_cast<int32>(start)};
}

// The GPU positions are kept, since the previous frame's draws may still be reading what lies
// before them.
void LineBuffer3D::reset() {
  vertexCount_ = indexCount_ = 0;
  batchVertices_ = batchIndices_ = 0;
  nextBatch_ = 0;
  batchStarts_.assign(1, {0, 0});
}

} // namespace tlv
