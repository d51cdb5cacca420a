#pragma once
// tlv::InstanceBuffer3D: the per-instance data of a 3D renderer's frame (a world matrix and a
// colour per drawn instance) in CPU arrays, streamed batch by batch into two fixed dynamic GPU
// buffers of 65,536 instances: appended with no-overwrite maps, discarded when a batch would
// not fit.
#include "core/Array.hpp"
#include "core/Mat4x4.hpp"
#include "platform/gpu/Device.hpp"
#include "render3d/Render3DCommand.hpp"

namespace tlv {

class InstanceBuffer3D {
public:
  static constexpr uint32 BatchInstances = 65536;
  static constexpr uint32 MaxInstances = 4194304;
  static constexpr uint32 InitialCapacity = 4096;

  InstanceBuffer3D();

  // Makes both GPU buffers (again), then resets the frame; false when one cannot be made.
  bool create(gpu::Device& device);
  // Room for n instances: *matrices and *colors address the first of them for the caller to
  // fill. When they would pass the current batch, an InstanceBatch command is appended to
  // `commands` first. False, with nothing changed, for more than a batch at once or past the
  // frame's maximum.
  template <class Type>
  bool allocate(uint32 n, Array<Render3DCommand<Type>>& commands, Mat4x4** matrices, Float4** colors) {
    bool newBatch = false;
    if (!reserve(n, &newBatch, matrices, colors)) return false;
    if (newBatch) commands.push_back(Render3DCommand<Type>::Make(Type::InstanceBatch));
    return true;
  }
  // Matrices at vertex-buffer slot 1 (stride 64), colours at slot 2 (stride 16), slot 0 empty.
  void bind(gpu::Context& context);
  // Uploads the next batch and returns the instance it starts at on the GPU; 0 when a map fails.
  int32 upload(gpu::Context& context);
  // Starts a new frame; the GPU write position runs on.
  void reset();
  bool isEmpty() const { return instanceCount_ == 0; }

  uint32 instanceCount() const { return instanceCount_; }
  uint32 batchCount() const { return static_cast<uint32>(batchStarts_.size()); }
  size_t capacity() const { return matrices_.size(); }
  uint32 gpuWritePosition() const { return writePosition_; }
  const Mat4x4* matrices() const { return matrices_.data(); }
  const Float4* colors() const { return colors_.data(); }

private:
  // As allocate; *newBatch tells that the room starts a batch.
  bool reserve(uint32 n, bool* newBatch, Mat4x4** matrices, Float4** colors);

  gpu::Ref<gpu::Buffer> matrixBuffer_;
  gpu::Ref<gpu::Buffer> colorBuffer_;
  Array<Mat4x4> matrices_;
  Array<Float4> colors_;
  uint32 writePosition_ = 0;
  uint32 instanceCount_ = 0;
  uint32 batchSize_ = 0;
  uint32 nextBatch_ = 0;
  Array<uint32> batchStarts_;
};

} // namespace tlv
