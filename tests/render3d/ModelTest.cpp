// OBJ models on the recording GPU fake: nodes and materials from small OBJ and MTL fixtures, the
// loader's texts and our own in the log, a model embedded as a resource, and the diffuse textures
// registered as texture assets by count, over several models created and released in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CLogger.hpp"
#include "app/EngineFactories.hpp"
#include "asset/CAsset.hpp"
#include "asset/TextureAsset.hpp"
#include "core/TextConversion.hpp"
#include "io/TempFolder.hpp"
#include "render3d/CModel.hpp"
#include "render3d/ObjFile.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

// tests/render3d/data, ending with "/".
const String Data = FromUTF8(TLV_RENDER3D_DATA);
// Embedded by this binary: 7101 is tests/render3d/data/two_groups.obj.
constexpr const char16_t* EmbeddedOBJ = u"/7101";

// One log entry reduced to what the tests compare. The defaulted equality lets whole vectors of
// entries be checked in one go, order included.
struct LogLine {
  LogLevel level;
  String text;
  bool operator==(const LogLine&) const = default;
};

// GoogleTest finds this by its name and the argument's namespace, and uses it to show entries as
// level number and UTF-8 text when a comparison fails.
void PrintTo(const LogLine& line, std::ostream* os) { *os << static_cast<int>(line.level) << ":" << ToUTF8(line.text); }

class Models : public ::testing::Test {
public:
  Models() {
    // The counters are static and outlive a test, so they are zeroed before the engine exists. The
    // totals checked later then belong to this test alone.
    CountingProfiler::created = CountingProfiler::released = 0;
    TalvoEngine::Factories factories = EngineFactories();
    factories.set<ITalvoProfiler>([]() -> ITalvoProfiler* { return new CountingProfiler; });
    factories.set<ITalvoLogger>([this]() -> ITalvoLogger* {
      CLogger::Options options;
      options.logPath = folder / "models_log.html";
      options.echo = [this](const String& text) {
        // The logger calls this for its echoes while written() reads and clears the same list, so
        // both hold mutex_.
        std::lock_guard lock(mutex_);
        echoed_.push_back(text);
      };
      return new CLogger(std::move(options));
    });
    // Built last, once the replaced factories are in place. The echo callback captures this, so
    // the engine must not outlive the fixture.
    engine_ = std::make_unique<TalvoEngine>(factories);
  }
  // The fatal checks are here because GoogleTest does not allow them in a constructor. The logger
  // is started before the graphics, and the closing written() discards what startup logged, so a
  // test sees only its own entries.
  void SetUp() override {
    ASSERT_TRUE(static_cast<CLogger*>(TalvoEngine::GetLogger())->init());
    ASSERT_TRUE(graphics().init(D3D11Device::Settings{}));
    written();
  }

  // These casts are unchecked. They hold as long as the factories given to the engine create
  // exactly these classes.
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CModel& models() { return *static_cast<CModel*>(TalvoEngine::GetModel()); }
  CMeshD3D11& meshes() { return *static_cast<CMeshD3D11*>(TalvoEngine::GetMesh()); }
  CAsset& assets() { return *static_cast<CAsset*>(TalvoEngine::GetAsset()); }
  // A diffuse texture is registered under its full path, so the path serves as the asset name
  // here.
  bool textureRegistered(const String& path) { return assets().isRegistered(TextureAsset::GroupName(), path); }
  // The CPU data a node's mesh was made from, read back from its vertex and index buffers.
  MeshData dataOf(const Mesh& mesh) {
    const std::shared_ptr<MeshData11> m = meshes().get(mesh.id());
    MeshData out;
    // A mesh that is gone or not initialized gives empty data, which is why callers check the
    // vertex count before they index into the result.
    if (!m || !m->initialized) return out;
    auto& device = *graphics().getDevice()->getDevice();
    auto& context = *graphics().getDevice()->getContext();
    const std::vector<uint8> v = readBuffer(device, context, m->vertexBuffer);
    const std::vector<uint8> i = readBuffer(device, context, m->indexBuffer);
    // Sized from the mesh's own counts before the copy, since memcpy needs the room to be there.
    // Both buffers must hold at least that many elements.
    out.vertices.resize(m->vertexCount);
    out.indices.resize(m->indexCount);
    std::memcpy(out.vertices.data(), v.data(), out.vertices.size() * sizeof(MeshVertex));
    std::memcpy(out.indices.data(), i.data(), out.indices.size() * sizeof(uint32));
    return out;
  }

  // The Fail and Warning entries since the last call.
  std::vector<LogLine> written() {
    std::lock_guard lock(mutex_);
    std::vector<LogLine> lines;
    for (const String& echo : echoed_)
      for (const LogLevel level : {LogLevel::Fail, LogLevel::Warning}) {
        // An echo is one string with the level as its prefix, so the level is found by trying both
        // prefixes; entries of other levels match neither and are dropped.
        const String prefix = CLogger::EchoPrefix(level);
        // Only the prefix and the final line break are cut off. A text that ends in a line break
        // of its own keeps it, as the expected "Cannot open file" entry shows.
        if (echo.starts_with(prefix) && echo.ends_with(u"\n"))
          lines.push_back({level, String(echo.begin() + static_cast<std::ptrdiff_t>(prefix.size()), echo.end() - 1)});
      }
    // Emptied on each call, so a test can check one action at a time. An entry that must be
    // examined twice has to be kept by the caller.
    echoed_.clear();
    return lines;
  }

  // The order of the members matters, as they are destroyed from last to first. The engine goes
  // first, while the list and mutex its logger echoes into, the folder with the log file and the
  // GPU fake still exist.
  ScopedFakeGpu fakeGpu;
  TempFolder folder;

private:
  std::mutex mutex_;
  std::vector<String> echoed_;
  std::unique_ptr<TalvoEngine> engine_;
};

// Decimals such as 0.1 have no exact binary form, hence the tolerance. Alpha must be exactly 1,
// which tells a colour that was read from the zeros of a node without a material.
void expectColour(const ColorF& c, double r, double g, double b) {
  EXPECT_NEAR(c.r, r, 1e-6);
  EXPECT_NEAR(c.g, g, 1e-6);
  EXPECT_NEAR(c.b, b, 1e-6);
  EXPECT_EQ(c.a, 1.0);
}

TEST_F(Models, TwoGroupsWithAnMtlGiveTwoNodesInOrderWithTheirMaterials) {
  const Model model(Data + u"two_groups.obj");
  ASSERT_FALSE(model.isEmpty());
  EXPECT_TRUE(written().empty());
  const Array<ModelNode>& nodes = model.nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].name, u"first");
  EXPECT_EQ(nodes[1].name, u"second");

  const Material& red = nodes[0].material;
  EXPECT_EQ(red.name, u"red");
  expectColour(red.ambient, 0.1, 0.2, 0.3);
  expectColour(red.diffuse, 0.9, 0.1, 0.1);
  expectColour(red.specular, 0.5, 0.5, 0.5);
  expectColour(red.transmittance, 0.7, 0.8, 0.9);
  expectColour(red.emission, 0.01, 0.02, 0.03);
  // These values can be compared exactly because 32, 1.5 and 0.75 are exact in binary.
  EXPECT_EQ(red.shininess, 32.0f);
  EXPECT_EQ(red.ior, 1.5f);
  EXPECT_EQ(red.dissolve, 0.75f);
  EXPECT_EQ(red.illum, 2);
  // Texture names come out as full paths with the data folder in front, subfolders included. A
  // texture the material does not name stays empty rather than becoming the bare folder, as the
  // blue one shows.
  EXPECT_EQ(red.ambientTexture, Data + u"ambient.png");
  EXPECT_EQ(red.diffuseTexture, Data + u"textures/red.png");
  EXPECT_EQ(red.specularTexture, Data + u"specular.png");
  EXPECT_EQ(red.normalTexture, Data + u"normal.png");
  const Material& blue = nodes[1].material;
  EXPECT_EQ(blue.name, u"blue");
  expectColour(blue.diffuse, 0.1, 0.1, 0.9);
  EXPECT_EQ(blue.illum, 1);
  EXPECT_EQ(blue.diffuseTexture, Data + u"textures/shared.png");
  EXPECT_TRUE(blue.ambientTexture.empty());

  // The first triangle: vt (0.25, 0.25) at its first corner becomes (0.25, 0.75); no vn: the
  // face's own normal, -z for this clockwise-from-the-front winding.
  const MeshData first = dataOf(nodes[0].mesh);
  ASSERT_EQ(first.vertices.size(), 3u);
  EXPECT_EQ(first.indices, (Array<uint32>{0, 1, 2}));
  EXPECT_EQ(first.vertices[0].position, (Float3{0, 0, 0}));
  EXPECT_EQ(first.vertices[0].texcoord, (Float2{0.25f, 0.75f}));
  EXPECT_EQ(first.vertices[1].texcoord, (Float2{1.0f, 1.0f}));
  for (const MeshVertex& v : first.vertices) {
    EXPECT_NEAR(v.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(std::abs(v.normal.z), 1.0f, 1e-6f);
  }
  const MeshData second = dataOf(nodes[1].mesh);
  ASSERT_GE(second.vertices.size(), 2u);
  EXPECT_EQ(second.vertices[1].position, (Float3{1, 1, 0}));
}

TEST_F(Models, NormalsFromTheFileAreKept) {
  const Model model(Data + u"normals.obj");
  ASSERT_EQ(model.nodes().size(), 1u);
  const MeshData data = dataOf(model.nodes()[0].mesh);
  ASSERT_EQ(data.vertices.size(), 3u);
  // The three normals differ, so a face normal computed by the loader, which would be the same at
  // each corner, could not pass.
  EXPECT_EQ(data.vertices[0].normal, (Float3{0.6f, 0.8f, 0.0f}));
  EXPECT_EQ(data.vertices[1].normal, (Float3{0.0f, 0.6f, 0.8f}));
  EXPECT_EQ(data.vertices[2].normal, (Float3{0.8f, 0.0f, 0.6f}));
  EXPECT_EQ(data.vertices[2].texcoord, (Float2{0.0f, 0.0f})) << "no vt: (0, 0)";
  EXPECT_TRUE(written().empty()) << "a file without materials logs no missing one";
}

TEST_F(Models, AMaterialChangeInsideAGroupSplitsItAndAFaceWithoutOneIsLogged) {
  const Model model(Data + u"two_materials.obj");
  const Array<ModelNode>& nodes = model.nodes();
  ASSERT_EQ(nodes.size(), 3u);
  // One entry is expected for the whole load, and it is a Fail although the model is still created
  // with all three nodes.
  EXPECT_EQ(written(), (std::vector<LogLine>{{LogLevel::Fail, u"OBJ ファイル: Material が見つかりません。"}}));
  for (const ModelNode& n : nodes) EXPECT_EQ(n.name, u"only");
  EXPECT_TRUE(nodes[0].material.name.empty());
  // The zeros include alpha, unlike a colour read from a material, which has alpha 1.
  EXPECT_EQ(nodes[0].material.diffuse, (ColorF{0, 0, 0, 0})) << "no usable material: zeros";
  EXPECT_EQ(nodes[1].material.name, u"red");
  EXPECT_EQ(nodes[2].material.name, u"blue");
  // The quad: two triangles over four distinct corners.
  const MeshData quad = dataOf(nodes[1].mesh);
  // Corners shared by the two triangles are stored once: 4 vertices with 3 * (4 - 2) = 6 indices,
  // not 6 vertices.
  EXPECT_EQ(quad.vertices.size(), 4u);
  EXPECT_EQ(quad.indices.size(), 6u);
  const MeshData blue = dataOf(nodes[2].mesh);
  ASSERT_GE(blue.vertices.size(), 2u);
  EXPECT_EQ(blue.vertices[1].position, (Float3{2, 0, 0}));
}

// One face of `corners` corners on the unit circle, as OBJ text.
std::string polygonOBJ(std::size_t corners) {
  std::string text;
  for (std::size_t i = 0; i < corners; ++i) {
    // The corners are spread evenly over the full turn, so the face is convex for any count from 3
    // up. Even at 256 corners neighbours lie about 0.025 apart, well above the six decimals
    // std::to_string writes.
    const double a = 2 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(corners);
    text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
  }
  text += "f";
  // OBJ counts vertices from 1, so the list runs from 1 up to and including corners.
  for (std::size_t i = 1; i <= corners; ++i) text += " " + std::to_string(i);
  return text + "\n";
}

TEST_F(Models, FilesThatCannotBeLoadedGiveTheNullModelWithTheirTexts) {
  const String missing = folder / "missing.obj";
  struct Case {
    const char* what;
    String path;
    std::vector<LogLine> lines; // the Fail lines
  };
  const Case cases[] = {
      {"an empty path", u"", {{LogLevel::Fail, u"CModel: 空のファイルパスです。"}}},
      {"a missing file",
       missing,
       {{LogLevel::Fail, u"Cannot open file [" + missing + u"]\n"},
        {LogLevel::Fail, u"CModel: Model の作成に失敗しました。"}}},
      {"an index past the vertex list",
       Data + u"bad_index.obj",
       {{LogLevel::Fail, u"OBJ ファイル: インデックスが範囲外です。"},
        {LogLevel::Fail, u"CModel: Model の作成に失敗しました。"}}},
      {"a face of 256 corners after a triangle, in CR LF lines",
       folder.write("corners256.obj", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n" + polygonOBJ(256)),
       {{LogLevel::Fail, u"OBJ ファイル: 261 行目の面の頂点が 255 個を超えています。"},
        {LogLevel::Fail, u"CModel: Model の作成に失敗しました。"}}},
      {"a face of a million corners, each \"1\"",
       folder.write(
           "million.obj", "v 0 0 0\nf" +
                              [] {
                                // The same vertex is named a million times, so the text is about
                                // two megabytes while the vertex list has a single entry.
                                std::string corners;
                                for (int i = 0; i < 1000000; ++i) corners += " 1";
                                return corners;
                              }()),
       {{LogLevel::Fail, u"OBJ ファイル: 2 行目の面の頂点が 255 個を超えています。"},
        {LogLevel::Fail, u"CModel: Model の作成に失敗しました。"}}},
  };
  // Taken before the first case and compared after each one, so a failed load that left an entry
  // in the table would be noticed.
  const size_t entries = models().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Model model(c.path);
    EXPECT_EQ(model.id(), 0u);
    EXPECT_TRUE(model.nodes().empty()) << "the null model";
    // The loader may warn first (of the index past the list, for one).
    std::vector<LogLine> fails = written();
    // Warnings are removed because their wording belongs to the loader; the Fail entries must
    // match exactly and in order.
    std::erase_if(fails, [](const LogLine& l) { return l.level == LogLevel::Warning; });
    EXPECT_EQ(fails, c.lines);
    EXPECT_EQ(models().size(), entries);
  }
}

TEST_F(Models, FacesOfUpTo255CornersAreTriangulated) {
  // 255 is the largest count allowed, and one corner more is refused below.
  for (const std::size_t corners : {std::size_t{5}, std::size_t{64}, std::size_t{255}}) {
    SCOPED_TRACE(corners);
    // Each turn overwrites the same file, so the model has to come from the text just written and
    // not from an earlier one of that name.
    const Model model(folder.write("polygon.obj", polygonOBJ(corners)));
    ASSERT_EQ(model.nodes().size(), 1u);
    const MeshData data = dataOf(model.nodes()[0].mesh);
    EXPECT_EQ(data.vertices.size(), corners);
    // A polygon of n corners splits into n - 2 triangles: 5 corners give 9 indices, 255 give 759.
    // The vertex count stays n, so no corner is doubled.
    EXPECT_EQ(data.indices.size(), 3 * (corners - 2));
    EXPECT_TRUE(written().empty());
  }
  // The same limit for text in memory.
  EXPECT_TRUE(detail::readOBJ(polygonOBJ(255), ""));
  EXPECT_FALSE(detail::readOBJ(polygonOBJ(256), ""));
  // Again 256 corners, this time behind 300 spaces and parted by tabs, separators the generated
  // polygons do not use.
  EXPECT_FALSE(detail::readOBJ(
      "f" + std::string(300, ' ') +
          [] {
            std::string c;
            for (int i = 0; i < 256; ++i) c += "1\t";
            return c;
          }(),
      ""));
}

TEST_F(Models, AMissingMtlIsAWarningAndTheNodesHaveNoMaterial) {
  const Model model(Data + u"no_mtl.obj");
  ASSERT_EQ(model.nodes().size(), 1u);
  const std::vector<LogLine> lines = written();
  // Ends the test on an empty list, since the loop below would otherwise pass without checking
  // anything.
  ASSERT_FALSE(lines.empty());
  for (const LogLine& l : lines) EXPECT_EQ(l.level, LogLevel::Warning) << ToUTF8(l.text);
  EXPECT_TRUE(model.nodes()[0].material.name.empty());
  EXPECT_TRUE(model.nodes()[0].material.diffuseTexture.empty());
}

TEST_F(Models, AnObjEmbeddedAsAResourceLoads) {
  // The embedded copy must give the same nodes as the file, with v turned over in the same way:
  // 0.25 becomes 0.75.
  const Model model(EmbeddedOBJ);
  ASSERT_FALSE(model.isEmpty());
  ASSERT_EQ(model.nodes().size(), 2u);
  EXPECT_EQ(model.nodes()[1].name, u"second");
  const MeshData first = dataOf(model.nodes()[0].mesh);
  ASSERT_FALSE(first.vertices.empty());
  EXPECT_EQ(first.vertices[0].texcoord, (Float2{0.25f, 0.75f}));
}

TEST_F(Models, SharedDiffuseTexturesAreRegisteredOnceAndCountedPerModel) {
  const String shared = Data + u"textures/shared.png";
  const String red = Data + u"textures/red.png";
  Model a(Data + u"two_groups.obj");
  Model b(Data + u"shares_shared.obj");
  Model never(Data + u"two_groups.obj");
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  // Taken after the three models are loaded, so the comparison at the end covers only what
  // registering and releasing did.
  const int created = CountingProfiler::created;

  // An action with the state expected right after it. The steps build on one another, so moving or
  // adding one changes the numbers of those that follow.
  struct Step {
    const char* what;
    std::function<void()> act;
    int32 sharedCount, redCount;
    bool sharedRegistered, redRegistered;
  };
  // The count is the number of models that hold a texture. Models a and b bring the shared one to
  // 2; releasing a lowers it to 1 and takes red to 0, and at 0 the asset is unregistered. A model
  // counts once however often it registers, and one that never did takes nothing away when
  // released.
  const Step steps[] = {
      {"a registers", [&] { a.registerTextures(); }, 1, 1, true, true},
      {"a registers again: counted once", [&] { a.registerTextures(); }, 1, 1, true, true},
      {"b registers the shared one", [&] { b.registerTextures(); }, 2, 1, true, true},
      {"a model released without registering changes no count", [&] { never.release(); }, 2, 1, true, true},
      {"a released: the shared texture stays", [&] { a.release(); }, 1, 0, true, false},
      {"b unregisters", [&] { b.unregisterTextures(); }, 0, 0, false, false},
      {"b unregisters again: nothing", [&] { b.unregisterTextures(); }, 0, 0, false, false},
      {"b registers anew", [&] { b.registerTextures(); }, 1, 0, true, false},
      {"b released", [&] { b.release(); }, 0, 0, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(models().textureCount(shared), s.sharedCount);
    EXPECT_EQ(models().textureCount(red), s.redCount);
    EXPECT_EQ(textureRegistered(shared), s.sharedRegistered);
    EXPECT_EQ(textureRegistered(red), s.redRegistered);
  }
  EXPECT_EQ(CountingProfiler::created, created) << "registering loads nothing";
  // The totals start from 0 in the fixture's constructor. Models a and never have two meshes each
  // and b has one, which makes 5, all released by the steps.
  EXPECT_EQ(CountingProfiler::released, 3 + 5) << "three models and their five meshes";
}

TEST_F(Models, ReleaseOfIdZeroTouchesNeitherTableNorProfiler) {
  const Model model(Data + u"two_groups.obj");
  // Registering first gives the counts something to lose, so a release of id 0 that reached the
  // textures would show below.
  model.registerTextures();
  const String shared = Data + u"textures/shared.png";
  const size_t entries = models().size();
  const int released = CountingProfiler::released;
  // Id 0 is the null model, the one failed loads refer to, so releasing it must change nothing.
  models().release(0);
  EXPECT_EQ(models().size(), entries);
  EXPECT_EQ(CountingProfiler::released, released);
  EXPECT_EQ(models().textureCount(shared), 1);
  EXPECT_TRUE(textureRegistered(shared));
  EXPECT_TRUE(models().getNodes(12345).empty()) << "an id the table does not hold: the null model's list";
}

} // namespace
} // namespace tlv::test
