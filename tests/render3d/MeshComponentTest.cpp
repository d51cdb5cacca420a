// The mesh component and the primitive component over the GPU layer: creation and its failures,
// the Null mesh, fills of dynamic meshes (busy buffers, wrong counts, indices out of range),
// binding, releases through the handle, and the seven primitives. On the fake, and on OpenGL
// for the buffer contents after a fill.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "render3d/Render3DFixture.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

// Adds one for each entry that has both this exact text and the Fail level, since the bool
// converts to 0 or 1. The same text at another level is not counted.
size_t failures(const detail::LogRecorder& log, const String& text) {
  size_t n = 0;
  for (const auto& e : log.entries()) n += e.text == text && e.level == LogLevel::Fail;
  return n;
}

// Four vertices of a quad, made dynamic when asked.
MeshData quad() {
  // The resize pins the vertex count at four whatever the plane generator returns; the fill tests
  // depend on exactly four vertices and six indices. Nothing here makes the mesh dynamic: the flag
  // passed to create() does that.
  MeshData m = MeshData::Plane(Vec2{2, 2}, Vec2{1, 1}, Vec2{0, 0}, 1);
  m.vertices.resize(4);
  // The highest index is 3, the last valid one for four vertices, so a 4 in any slot is the
  // smallest out-of-range value.
  m.indices = {0, 1, 2, 2, 1, 3};
  return m;
}

// Copies the raw object bytes, so T must be trivially copyable. Six uint32 indices give 24 bytes,
// which can be compared directly with a buffer read back from the device.
template <class T>
std::vector<uint8> bytesOf(const Array<T>& a) {
  std::vector<uint8> out(a.size() * sizeof(T));
  std::memcpy(out.data(), a.data(), out.size());
  return out;
}

// GoogleTest builds a new fixture for each test, so each one gets its own engine and mesh table.
// The profiler counters are static and outlive it, which is why SetUp resets them.
class MeshesOnFake : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    // Starting the engine already creates the primitive meshes, so both the call log and the
    // counters are cleared after env is built. Without this, a test expecting one creation would
    // also see those of the startup.
    ctx().clearCalls();
    CountingProfiler::created = CountingProfiler::released = 0;
  }
  CMeshD3D11& meshes() { return env.meshes(); }
  gpu::FakeContext& ctx() { return env.fakeContext(); }
  std::vector<uint8> contents(const gpu::Ref<gpu::Buffer>& b) { return readBuffer(env.device(), env.context(), b); }

  Render3DEngine env{Render3DEngine::Backend::Fake};
};

TEST_F(MeshesOnFake, EmptyDataGivesTheNullMesh) {
  detail::LogRecorder log;
  MeshData noIndices = MeshData::Box(1.0, false);
  noIndices.indices.clear();
  EXPECT_EQ(meshes().create(noIndices, false), 0u);
  EXPECT_EQ(meshes().create(MeshData{}, true), 0u);
  // Checked before the Mesh below, because that handle makes another creation fail while the
  // recorder is still alive.
  EXPECT_EQ(failures(log, u"CMeshD3D11: 空の MeshData から Mesh を作成することはできません。"), 2u);

  const Mesh mesh(noIndices);
  EXPECT_EQ(mesh.id(), 0u);
  EXPECT_EQ(mesh.indexCount(), 36u) << "id 0 is the Null mesh, a cube";
  // The two direct create() calls above left the counter alone; the one creation counted comes
  // from the Mesh handle.
  EXPECT_EQ(CountingProfiler::created, 1) << "a failed creation still counts";
  EXPECT_EQ(meshes().vertexCount(0), 24u);
  const OrientedBox nullBox = meshes().boundingBox(0);
  EXPECT_EQ(nullBox.size, (Vec3{3, 3, 3}));
  EXPECT_EQ(Mesh().indexCount(), 36u);
}

TEST_F(MeshesOnFake, AStaticMeshAndItsBuffers) {
  const uint32 id = meshes().create(MeshData::Box(1.0, false), false);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(meshes().vertexCount(id), 24u);
  EXPECT_EQ(meshes().indexCount(id), 36u);
  const OrientedBox box = meshes().boundingBox(id);
  EXPECT_EQ(box.center, (Vec3{0, 0, 0}));
  EXPECT_EQ(box.size, (Vec3{1, 1, 1}));

  const auto record = meshes().get(id);
  ASSERT_TRUE(record && record->initialized);
  EXPECT_FALSE(record->dynamic);
  EXPECT_EQ(record->stride, 32u);
  const gpu::BufferDesc vb = record->vertexBuffer->desc(), ib = record->indexBuffer->desc();
  EXPECT_EQ(vb.byteWidth, 24u * 32);
  EXPECT_EQ(vb.usage, gpu::Usage::Immutable);
  EXPECT_EQ(vb.bindFlags, gpu::BindFlag::VertexBuffer);
  EXPECT_EQ(vb.cpuAccessFlags, 0u);
  EXPECT_EQ(ib.byteWidth, 36u * 4);
  EXPECT_EQ(ib.bindFlags, gpu::BindFlag::IndexBuffer);
  EXPECT_EQ(contents(record->vertexBuffer), bytesOf(MeshData::Box(1.0, false).vertices));
  // The readback above may leave calls of its own in the log. Clearing it lets the checks below
  // expect no Map at all and exactly two binding calls.
  ctx().clearCalls();

  // Both fills pass data of the right size and allow waiting, so neither a wrong count nor a busy
  // buffer can explain the refusal.
  EXPECT_FALSE(meshes().fillVertices(id, MeshData::Box(1.0, false).vertices, true)) << "static";
  EXPECT_FALSE(meshes().fillIndices(id, MeshData::Box(1.0, false).indices, true)) << "static";
  EXPECT_EQ(ctx().count("Map"), 0u);

  meshes().bindBuffers(id);
  const auto& calls = ctx().calls();
  // Has to be an ASSERT, as the lines below index calls[0] and calls[1].
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "IASetVertexBuffers");
  EXPECT_EQ(calls[0].objects, (std::vector<const void*>{record->vertexBuffer.get()}));
  // Start slot 0, one buffer, a stride of 32 bytes and offset 0, in the order of the Direct3D 11
  // call. The stride must agree with the record's, or vertices would be read from the wrong
  // places.
  EXPECT_EQ(calls[0].values, (std::vector<int64>{0, 1, 32, 0}));
  EXPECT_EQ(calls[1].name, "IASetIndexBuffer");
  EXPECT_EQ(calls[1].objects, (std::vector<const void*>{record->indexBuffer.get()}));
  EXPECT_EQ(calls[1].values, (std::vector<int64>{gpu::Number(gpu::Format::R32_Uint), 0}));
}

TEST_F(MeshesOnFake, FillsOfADynamicMesh) {
  const uint32 id = meshes().create(quad(), true);
  ASSERT_NE(id, 0u);
  const auto record = meshes().get(id);
  EXPECT_EQ(record->vertexBuffer->desc().usage, gpu::Usage::Dynamic);
  EXPECT_EQ(record->vertexBuffer->desc().cpuAccessFlags, gpu::CpuAccess::Write);
  const OrientedBox before = meshes().boundingBox(id);

  // Scaling by ten changes the bytes, so a fill that did nothing would show, and it would also
  // change the bounds if a fill recomputed them.
  Array<MeshVertex> moved = quad().vertices;
  for (MeshVertex& v : moved) v.position = v.position * 10.0f;
  Array<MeshVertex> five = moved;
  five.push_back({});
  Array<uint32> flipped{2, 1, 0, 3, 1, 2};

  struct Step {
    const char* what;
    std::function<bool()> fill;
    bool ok;
  };
  // The order matters: the first step writes the vertices that every later check expects, and the
  // third writes the indices expected from then on. The refused steps must leave both buffers
  // untouched.
  const Step steps[] = {
      {"four vertices", [&] { return meshes().fillVertices(id, moved, true); }, true},
      {"five vertices", [&] { return meshes().fillVertices(id, five, true); }, false},
      {"six indices", [&] { return meshes().fillIndices(id, flipped, false); }, true},
      {"five indices",
       [&] {
         return meshes().fillIndices(id, {0, 1, 2, 2, 1}, true);
       },
       false},
      {"an index past the vertices",
       [&] {
         // Six indices is the right count, so the refusal rests on the value 4 alone: four
         // vertices allow 0 to 3.
         return meshes().fillIndices(id, {0, 1, 2, 2, 1, 4}, true);
       },
       false},
      {"an id the table does not hold", [&] { return meshes().fillVertices(id + 100, moved, true); }, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.fill(), s.ok);
    // The buffers hold the last successful fill.
    EXPECT_EQ(contents(record->vertexBuffer), bytesOf(moved));
    // The position in the table comes from the address, so s must stay a reference. Steps 0 and 1
    // run before the first index fill, when the index buffer still holds the data of its creation.
    if (&s - steps >= 2) {
      EXPECT_EQ(contents(record->indexBuffer), bytesOf(flipped));
    }
  }
  EXPECT_EQ(meshes().boundingBox(id), before) << "the bounds of the creation stay";

  // The maps discard, and wait only when asked to.
  std::vector<int64> flags;
  // Other maps can be in the log because contents() runs between the fills, so those on other
  // buffers are skipped.
  for (const auto& c : ctx().calls())
    if (c.name == "Map" && (c.objects[0] == record->vertexBuffer.get() || c.objects[0] == record->indexBuffer.get())) {
      EXPECT_EQ(c.values[1], static_cast<int64>(gpu::MapType::WriteDiscard));
      flags.push_back(c.values[2]);
    }
  // Two entries for six steps: the vertex fill that may wait maps with 0, the index fill that may
  // not maps with DoNotWait. The four refused fills never reach Map on these buffers.
  EXPECT_EQ(flags, (std::vector<int64>{0, gpu::MapFlagDoNotWait}));
}

TEST_F(MeshesOnFake, ABusyBufferFailsOnlyWithoutWaiting) {
  const uint32 id = meshes().create(quad(), true);
  const auto record = meshes().get(id);
  const Array<uint32> flipped{2, 1, 0, 3, 1, 2};
  // The buffer stays marked busy for the rest of the test, so the two index fills below differ
  // only in the wait argument.
  ctx().setBusy(record->indexBuffer.get(), true);
  EXPECT_FALSE(meshes().fillIndices(id, flipped, false));
  EXPECT_EQ(contents(record->indexBuffer), bytesOf(quad().indices)) << "the old contents stay";
  EXPECT_TRUE(meshes().fillIndices(id, flipped, true));
  EXPECT_EQ(contents(record->indexBuffer), bytesOf(flipped));
  EXPECT_TRUE(meshes().fillVertices(id, quad().vertices, false)) << "only the index buffer is busy";
  // Neither waiting nor an idle buffer helps here: the error of the map itself has to come back as
  // false.
  ctx().mapResult = gpu::Result::Fail;
  EXPECT_FALSE(meshes().fillVertices(id, quad().vertices, true)) << "a failed map";
  ctx().mapResult = gpu::Result::Ok;
}

TEST_F(MeshesOnFake, IndicesPastTheVerticesAreRefused) {
  detail::LogRecorder log;
  MeshData bad = quad();
  bad.indices[5] = 4;
  EXPECT_EQ(meshes().create(bad, false), 0u);
  // The largest uint32 catches a range check that adds one to the highest index: the sum would
  // wrap to 0 and pass.
  bad.indices[5] = 0xFFFFFFFFu;
  EXPECT_EQ(meshes().create(bad, true), 0u);
  EXPECT_EQ(failures(log, u"CMeshD3D11: Mesh の作成に失敗しました。"), 2u);
  EXPECT_EQ(ctx().count("IASetVertexBuffers"), 0u);
  // Restores the original index, which shows that the same data was refused for that one value.
  bad.indices[5] = 3;
  EXPECT_NE(meshes().create(bad, false), 0u);
}

TEST_F(MeshesOnFake, BufferFailuresGiveId0) {
  detail::LogRecorder log;
  // The cast is valid because the fixture always runs on the fake backend.
  static_cast<gpu::FakeDevice&>(env.device()).failCalls("CreateBuffer", gpu::Result::OutOfMemory);
  const size_t before = meshes().size();
  EXPECT_EQ(meshes().create(quad(), false), 0u);
  static_cast<gpu::FakeDevice&>(env.device()).clearFailures();
  EXPECT_EQ(failures(log, u"CMeshD3D11: Mesh の作成に失敗しました。"), 1u);
  // A failed creation must not leave a half-built entry in the table.
  EXPECT_EQ(meshes().size(), before);
}

TEST_F(MeshesOnFake, UnknownIdsAndReleases) {
  const uint32 unknown = 777;
  EXPECT_EQ(meshes().vertexCount(unknown), 0u);
  EXPECT_EQ(meshes().indexCount(unknown), 0u);
  EXPECT_EQ(meshes().boundingBox(unknown), OrientedBox{});
  meshes().bindBuffers(unknown);
  EXPECT_TRUE(ctx().calls().empty()) << "nothing bound";

  // Releasing id 0 does nothing, so the Null mesh stays available to every handle that falls back
  // to it.
  meshes().release(0);
  EXPECT_EQ(CountingProfiler::released, 0);
  EXPECT_EQ(meshes().indexCount(0), 36u);

  const size_t before = meshes().size();
  {
    const Mesh a(MeshData::Box(1.0, false));
    ASSERT_NE(a.id(), 0u);
    EXPECT_EQ(meshes().size(), before + 1);
    {
      const Mesh b = a;
      // c starts on the Null mesh; assigning over it must not count as a release. Copies share the
      // id and add neither a creation nor a table entry.
      Mesh c;
      c = b;
      EXPECT_EQ(c.id(), a.id());
    }
    EXPECT_EQ(CountingProfiler::released, 0) << "a copy remains";
    EXPECT_EQ(meshes().size(), before + 1);
  }
  // The last handle went with the outer scope, and that is what frees the entry: one creation and
  // one release for three handles.
  EXPECT_EQ(CountingProfiler::created, 1);
  EXPECT_EQ(CountingProfiler::released, 1);
  EXPECT_EQ(meshes().size(), before);
}

// Uses no fixture because the counter must be zeroed before the engine starts, while MeshesOnFake
// zeroes it afterwards.
TEST(PrimitivesOnFake, SevenMeshesCountedAsAssets) {
  CountingProfiler::created = 0;
  Render3DEngine env(Render3DEngine::Backend::Fake);
  ASSERT_TRUE(env.ready);
  EXPECT_EQ(CountingProfiler::created, 7) << "the primitives, made at the graphics component's init";
  struct Count {
    uint32 index, vertices, indices;
  };
  const Count counts[] = {{0, 8, 12},    {1, 24, 36},   {2, 1225, 6912}, {3, 128, 378},
                          {4, 256, 756}, {5, 192, 378}, {6, 8, 12}};
  CMeshD3D11& meshes = env.meshes();
  for (const Count& c : counts) {
    SCOPED_TRACE(c.index);
    const Mesh& m = env.primitives().getMesh(c.index);
    EXPECT_NE(m.id(), 0u);
    EXPECT_EQ(meshes.vertexCount(m.id()), c.vertices);
    EXPECT_EQ(meshes.indexCount(m.id()), c.indices);
    EXPECT_EQ(m.indexCount(), c.indices);
  }
  EXPECT_EQ(meshes.boundingBox(env.primitives().getMesh(0).id()).size, (Vec3{1, 0, 1})) << "the floor lies in XZ";
  EXPECT_EQ(meshes.boundingBox(env.primitives().getMesh(6).id()).size, (Vec3{1, 1, 0})) << "upright in XY";
  // 7 is the first index past the last primitive, 6. Out-of-range indices yield a handle to the
  // Null mesh.
  EXPECT_EQ(env.primitives().getMesh(7).id(), 0u);
  EXPECT_EQ(env.primitives().getMesh(1000).id(), 0u);
}

TEST(MeshesOnGL, ADynamicMeshReadsBackItsFill) {
  Render3DEngine env(Render3DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CMeshD3D11& meshes = env.meshes();
  const uint32 id = meshes.create(quad(), true);
  ASSERT_NE(id, 0u);
  const auto record = meshes.get(id);
  EXPECT_EQ(readBuffer(env.device(), env.context(), record->vertexBuffer), bytesOf(quad().vertices));
  // Each frame writes different data, so contents left from the previous one would fail the
  // comparison: texcoords go (1, -1), (2, -2), (3, -3), and the indices are reversed on frames 1
  // and 3 and original on frame 2.
  for (int32 frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    Array<MeshVertex> v = quad().vertices;
    for (MeshVertex& x : v) x.texcoord = {static_cast<float>(frame), -static_cast<float>(frame)};
    const Array<uint32> indices = frame % 2 ? Array<uint32>{3, 1, 2, 2, 1, 0} : quad().indices;
    ASSERT_TRUE(meshes.fillVertices(id, v, false)) << "GL never reports a buffer in use";
    ASSERT_TRUE(meshes.fillIndices(id, indices, true));
    EXPECT_EQ(readBuffer(env.device(), env.context(), record->vertexBuffer), bytesOf(v));
    EXPECT_EQ(readBuffer(env.device(), env.context(), record->indexBuffer), bytesOf(indices));
  }
  // A static mesh gets its contents at creation and is never filled, so this covers the upload
  // path the loop does not.
  const uint32 fixed = meshes.create(MeshData::Sphere(1, 8, false), false);
  EXPECT_EQ(readBuffer(env.device(), env.context(), meshes.get(fixed)->indexBuffer),
            bytesOf(MeshData::Sphere(1, 8, false).indices));
}

} // namespace
} // namespace tlv::test
