/*
 * Collects matrices and colours in two parallel CPU arrays and streams them to the GPU in batches.
 * reserve hands out room and notes where each batch starts; upload then copies one batch per call
 * in that order, so replay must call it once for each InstanceBatch command. The CPU counters
 * restart with reset, while the GPU write position carries on across frames.
 */
#include "render3d/InstanceBuffer3D.hpp"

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

bool copyInto(gpu::Context& context, gpu::Buffer* buffer, gpu::MapType mode, size_t offset, const void* data,
              size_t bytes) {
  gpu::MappedSubresource mapped;
  if (!buffer || gpu::Failed(context.map(buffer, 0, mode, 0, &mapped))) return false;
  if (bytes > 0) std::memcpy(static_cast<uint8*>(mapped.data) + offset, data, bytes);
  context.unmap(buffer, 0);
  return true;
}

} // namespace

InstanceBuffer3D::InstanceBuffer3D() : matrices_(InitialCapacity), colors_(InitialCapacity), batchStarts_{0} {}

// Releases the old buffers first and leaves the CPU arrays at the size they have grown to.
bool InstanceBuffer3D::create(gpu::Device& device) {
  matrixBuffer_.reset();
  colorBuffer_.reset();
  matrixBuffer_ = makeDynamic(device, BatchInstances * sizeof(Mat4x4), gpu::BindFlag::VertexBuffer);
  colorBuffer_ = makeDynamic(device, BatchInstances * sizeof(Float4), gpu::BindFlag::VertexBuffer);
  reset();
  return matrixBuffer_ && colorBuffer_;
}

bool InstanceBuffer3D::reserve(uint32 n, bool* newBatch, Mat4x4** matrices, Float4** colors) {
  // More than a batch would not fit the GPU buffers.
  if (n > BatchInstances) return false;
  // Summed in 64 bits so that a large n cannot wrap.
  const uint64 needed = static_cast<uint64>(instanceCount_) + n;
  if (needed > matrices_.size()) {
    // Checking only on growth is enough: doubling from 4,096 reaches exactly 4,194,304, so the
    // capacity never passes the maximum.
    if (needed > MaxInstances) return false;
    size_t size = matrices_.size();
    while (size < needed) size *= 2;
    matrices_.resize(size);
    colors_.resize(size);
  }
  // A request is never split. With 65,000 instances in the batch, a request for 1,000 starts a new
  // one at 65,000 and leaves the rest of the old batch unused.
  if (batchSize_ + n > BatchInstances) {
    batchStarts_.push_back(instanceCount_);
    batchSize_ = 0;
    *newBatch = true;
  }
  if (matrices) *matrices = matrices_.data() + instanceCount_;
  if (colors) *colors = colors_.data() + instanceCount_;
  instanceCount_ += n;
  batchSize_ += n;
  return true;
}

void InstanceBuffer3D::bind(gpu::Context& context) {
  const gpu::Ref<gpu::Buffer> buffers[3] = {nullptr, matrixBuffer_, colorBuffer_};
  const uint32 strides[3] = {0, sizeof(Mat4x4), sizeof(Float4)};
  const uint32 offsets[3] = {0, 0, 0};
  context.iaSetVertexBuffers(0, 3, buffers, strides, offsets);
}

int32 InstanceBuffer3D::upload(gpu::Context& context) {
  // Advances even when the upload fails, so the following calls stay in step with their commands.
  const uint32 batch = nextBatch_++;
  if (batch >= batchStarts_.size()) return 0;
  const uint32 first = batchStarts_[batch];
  const uint32 end = batch + 1 < batchStarts_.size() ? batchStarts_[batch + 1] : instanceCount_;
  const uint32 k = end - first;
  gpu::MapType mode = gpu::MapType::WriteNoOverwrite;
  uint32 position = writePosition_;
  // At position 40,000 a batch of 30,000 would end past 65,536, so it goes to 0 of a discarded
  // buffer. Otherwise the no-overwrite map requires that earlier data, which the GPU may still
  // read, is left alone.
  if (position + k > BatchInstances) {
    mode = gpu::MapType::WriteDiscard;
    position = 0;
  }
  // A failed map leaves the write position: the later batches land where they would have.
  if (!copyInto(context, matrixBuffer_.get(), mode, static_cast<size_t>(position) * sizeof(Mat4x4),
                matrices_.data() + first, static_cast<size_t>(k) * sizeof(Mat4x4)))
    return 0;
  if (!copyInto(context, colorBuffer_.get(), mode, static_cast<size_t>(position) * sizeof(Float4),
                colors_.data() + first, static_cast<size_t>(k) * sizeof(Float4)))
    return 0;
  writePosition_ = position + k;
  return static_cast<int32>(position);
}

void InstanceBuffer3D::reset() {
  instanceCount_ = 0;
  batchSize_ = 0;
  nextBatch_ = 0;
  batchStarts_.assign(1, 0);
}

} // namespace tlv
