// The instance and line buffers of the 3D renderers on the recording fake: batches opened when
// the GPU buffers would overflow, the batch commands they append, where each batch lands across
// frames (no-overwrite appends, discarding maps when full), the frame's limits and failed maps.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/D3D11Device.hpp"
#include "render3d/InstanceBuffer3D.hpp"
#include "render3d/LineBuffer3D.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

class BatchBuffers : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(device_.init({})); }
  gpu::FakeContext& ctx() { return backend_.lastDevice->fakeContext(); }
  gpu::Device& device() { return *device_.getDevice(); }
  // The map types of the calls on `buffer` since the calls were last cleared.
  std::vector<gpu::MapType> maps(const void* buffer) {
    std::vector<gpu::MapType> out;
    for (const auto& c : ctx().calls())
      if (c.name == "Map" && c.objects[0] == buffer) out.push_back(static_cast<gpu::MapType>(c.values[1]));
    return out;
  }
  // The buffers bound by `bind`, slots 0 to 2.
  std::vector<const void*> bound(std::function<void()> bind) {
    ctx().clearCalls();
    bind();
    return ctx().calls().at(0).objects;
  }

  test::ScopedFakeGpu fakeGpu_;
  gpu::FakeBackend& backend_ = fakeGpu_.backend;
  D3D11Device device_;
};

// Fills n instances whose matrices and colours carry their frame-wide index.
bool allocateNumbered(InstanceBuffer3D& b, uint32 n, Array<DeferredCommand>& commands) {
  Mat4x4* m = nullptr;
  Float4* c = nullptr;
  const uint32 first = b.instanceCount();
  if (!b.allocate(n, commands, &m, &c)) return false;
  for (uint32 i = 0; i < n; ++i) {
    m[i] = Mat4x4::Identity();
    m[i].r[3] = {static_cast<float>(first + i), 0, 0, 1};
    c[i] = {static_cast<float>(first + i), 1, 2, 3};
  }
  return true;
}

TEST_F(BatchBuffers, InstanceBatchesAcrossFrames) {
  InstanceBuffer3D b;
  ASSERT_TRUE(b.create(device()));
  EXPECT_TRUE(b.isEmpty());
  // The buffers the renderer binds: the mesh's slot 0 empty, matrices and colours after it.
  const std::vector<const void*> slots = bound([&] { b.bind(ctx()); });
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0], nullptr);
  const auto* matrixBuffer = static_cast<const gpu::Buffer*>(slots[1]);
  const auto* colorBuffer = static_cast<const gpu::Buffer*>(slots[2]);
  EXPECT_EQ(matrixBuffer->desc().byteWidth, 4194304u);
  EXPECT_EQ(colorBuffer->desc().byteWidth, 1048576u);
  EXPECT_EQ(matrixBuffer->desc().usage, gpu::Usage::Dynamic);
  EXPECT_EQ(ctx().calls()[0].values, (std::vector<int64>{0, 3, 0, 0, 64, 0, 16, 0}));
  const auto bytes = [&](const gpu::Buffer* buffer) {
    return readBuffer(device(), ctx(), gpu::Ref<gpu::Buffer>(const_cast<gpu::Buffer*>(buffer), [](gpu::Buffer*) {}));
  };
  // The x translation of matrix slot `at` of the GPU buffer, and the red of its colour.
  const auto gpuIndexAt = [&](uint32 at) {
    const std::vector<uint8> m = bytes(matrixBuffer), c = bytes(colorBuffer);
    Mat4x4 matrix;
    Float4 colour;
    std::memcpy(&matrix, m.data() + at * 64u, 64);
    std::memcpy(&colour, c.data() + at * 16u, 16);
    EXPECT_EQ(matrix.r[3].x, colour.x) << "matrix and colour of one instance";
    return static_cast<int64>(colour.x);
  };

  struct Frame {
    const char* what;
    std::vector<uint32> allocations;
    size_t batchCommands;
    std::vector<int32> starts;            // what each upload returns
    std::vector<gpu::MapType> matrixMaps; // one per upload
  };
  using M = gpu::MapType;
  const Frame frames[] = {
      {"40,000 instances: one batch from 0", {40000}, 0, {0}, {M::WriteNoOverwrite}},
      {"another 40,000 would pass 65,536: a discarding map at 0", {40000}, 0, {0}, {M::WriteDiscard}},
      {"10,000 more run on", {6000, 4000}, 0, {40000}, {M::WriteNoOverwrite}},
      {"65,537 instances: a second batch, which no longer fits either",
       {65536, 1},
       1,
       {0, 0},
       {M::WriteDiscard, M::WriteDiscard}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    b.reset();
    Array<DeferredCommand> commands;
    for (uint32 n : f.allocations) ASSERT_TRUE(allocateNumbered(b, n, commands));
    EXPECT_FALSE(b.isEmpty());
    ASSERT_EQ(commands.size(), f.batchCommands);
    for (const DeferredCommand& c : commands) EXPECT_EQ(c.type, DeferredCommandType::InstanceBatch);
    ASSERT_EQ(b.batchCount(), f.starts.size());
    ctx().clearCalls();
    std::vector<int32> starts;
    for (size_t i = 0; i < f.starts.size(); ++i) starts.push_back(b.upload(ctx()));
    EXPECT_EQ(starts, f.starts);
    EXPECT_EQ(maps(matrixBuffer), f.matrixMaps);
    EXPECT_EQ(maps(colorBuffer), f.matrixMaps) << "the colours map as the matrices";
    // The first and the last instance of the last batch, where its upload put them.
    const uint32 lastStart = static_cast<uint32>(starts.back());
    const uint32 batchLength = b.instanceCount() - (f.starts.size() > 1 ? 65536u : 0u);
    EXPECT_EQ(gpuIndexAt(lastStart), static_cast<int64>(b.instanceCount() - batchLength));
    EXPECT_EQ(gpuIndexAt(lastStart + batchLength - 1), static_cast<int64>(b.instanceCount() - 1));
  }
  EXPECT_GE(b.capacity(), 65537u) << "the CPU arrays keep their grown size";
}

TEST_F(BatchBuffers, InstanceLimitsAndFailedMaps) {
  InstanceBuffer3D b;
  ASSERT_TRUE(b.create(device()));
  Array<DeferredCommand> commands;
  Mat4x4* m = nullptr;
  Float4* c = nullptr;
  EXPECT_FALSE(b.allocate(65537, commands, &m, &c)) << "more than a batch at once";
  EXPECT_TRUE(b.isEmpty());
  EXPECT_TRUE(commands.empty());

  // Three batches; the second upload's map fails, the third still uploads its own instances.
  ASSERT_TRUE(allocateNumbered(b, 10000, commands));
  ASSERT_TRUE(allocateNumbered(b, 60000, commands));
  ASSERT_TRUE(allocateNumbered(b, 20000, commands));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(b.upload(ctx()), 0);
  ctx().mapResult = gpu::Result::Fail;
  EXPECT_EQ(b.upload(ctx()), 0) << "the failed batch starts at 0";
  ctx().mapResult = gpu::Result::Ok;
  EXPECT_EQ(b.upload(ctx()), 10000) << "the third batch of 20,000 after the first";
  EXPECT_EQ(b.gpuWritePosition(), 30000u);

  // The frame's maximum: 4,194,304 instances, the next one refused.
  b.reset();
  commands.clear();
  for (uint32 i = 0; i < 64; ++i) ASSERT_TRUE(b.allocate(65536, commands, &m, &c)) << i;
  EXPECT_EQ(b.instanceCount(), 4194304u);
  EXPECT_EQ(commands.size(), 63u);
  EXPECT_FALSE(b.allocate(1, commands, &m, &c));
  EXPECT_EQ(b.instanceCount(), 4194304u);
  EXPECT_EQ(commands.size(), 63u) << "nothing recorded";
}

TEST_F(BatchBuffers, ACreationFailure) {
  static_cast<gpu::FakeDevice&>(device()).failCalls("CreateBuffer", gpu::Result::OutOfMemory);
  InstanceBuffer3D instances;
  LineBuffer3D lines;
  EXPECT_FALSE(instances.create(device()));
  EXPECT_FALSE(lines.create(device()));
}

TEST_F(BatchBuffers, LineBatchesOpenAtEitherLimit) {
  LineBuffer3D b;
  ASSERT_TRUE(b.create(device()));
  const std::vector<const void*> slots = bound([&] { b.bind(ctx()); });
  ASSERT_EQ(slots.size(), 3u);
  const auto* vertexBuffer = static_cast<const gpu::Buffer*>(slots[0]);
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_EQ(slots[2], nullptr);
  EXPECT_EQ(vertexBuffer->desc().byteWidth, 262144u);
  EXPECT_EQ(ctx().calls()[0].values, (std::vector<int64>{0, 3, 16, 0, 0, 0, 0, 0}));
  ASSERT_EQ(ctx().calls()[1].name, "IASetIndexBuffer");
  const auto* indexBuffer = static_cast<const gpu::Buffer*>(ctx().calls()[1].objects[0]);
  EXPECT_EQ(indexBuffer->desc().byteWidth, 524288u);
  EXPECT_EQ(ctx().calls()[1].values, (std::vector<int64>{gpu::Number(gpu::Format::R32_Uint), 0}));

  struct Case {
    const char* what;
    uint32 vertices, indices; // per allocation
    uint32 allocations;
    uint32 firstOfSecondBatch; // the allocation that opens batch 2
  };
  const Case cases[] = {
      {"lines: the vertex limit comes first", 2, 2, 8193, 8192},
      {"strips of 2 vertices and 64 indices: the index limit first", 2, 64, 2049, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.reset();
    Array<ForwardCommand> commands;
    uint32 opened = 0;
    for (uint32 a = 0; a < c.allocations; ++a) {
      LineVertex3D* v = nullptr;
      uint32* idx = nullptr;
      uint32 base = 99;
      ASSERT_TRUE(b.allocate(c.vertices, c.indices, commands, &v, &idx, &base));
      if (commands.size() == 1 && opened == 0) opened = a;
      EXPECT_EQ(base, a < c.firstOfSecondBatch ? a * c.vertices : (a - c.firstOfSecondBatch) * c.vertices) << a;
      for (uint32 k = 0; k < c.vertices; ++k) v[k] = {{static_cast<float>(a), 0, 0}, Color(1, 2, 3, 4)};
      for (uint32 k = 0; k < c.indices; ++k) idx[k] = base + k % c.vertices;
    }
    EXPECT_EQ(opened, c.firstOfSecondBatch);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, ForwardCommandType::LineBatch);
    EXPECT_EQ(b.batchCount(), 2u);
  }
  // Uploads of the last frame's batches: the first fills the index buffer exactly, so the
  // second's indices start over with a discarding map while its vertices run on.
  ctx().clearCalls();
  const auto first = b.upload(ctx()), second = b.upload(ctx());
  EXPECT_EQ(first, (std::pair<int32, int32>{0, 0}));
  EXPECT_EQ(second, (std::pair<int32, int32>{4096, 0}));
  EXPECT_EQ(maps(indexBuffer), (std::vector<gpu::MapType>{gpu::MapType::WriteNoOverwrite, gpu::MapType::WriteDiscard}));
  EXPECT_EQ(maps(vertexBuffer),
            (std::vector<gpu::MapType>{gpu::MapType::WriteNoOverwrite, gpu::MapType::WriteNoOverwrite}));

  Array<ForwardCommand> commands;
  LineVertex3D* v = nullptr;
  uint32* idx = nullptr;
  uint32 base = 0;
  EXPECT_FALSE(b.allocate(16385, 2, commands, &v, &idx, &base)) << "more than a batch at once";
  EXPECT_TRUE(commands.empty());
}

} // namespace
} // namespace tlv::test
