// The graphics component on the recording fake: adapters, fallbacks, the multisample probe,
// the frame flush and resizing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/EngineFactories.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "graphics/Shader.hpp"
#include "platform/FakeGpu.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

using gpu::DriverType;
using gpu::FakeBackend;

// Keeps the messages in the order they were logged and drops their levels, for tests that compare
// sequences or neighbouring lines.
std::vector<String> texts(const detail::LogRecorder& log) {
  std::vector<String> out;
  for (const auto& e : log.entries()) out.push_back(e.text);
  return out;
}

// Text and level must match in the same entry, so the right message logged at another level counts
// as missing. The comparison is of the whole text, not of a part.
bool logged(const detail::LogRecorder& log, const String& text, LogLevel level) {
  for (const auto& e : log.entries())
    if (e.text == text && e.level == level) return true;
  return false;
}

// Three adapters in enumeration order; sorted by video memory they are 1, 2, 0.
void addAdapters(FakeBackend& backend) {
  // The fields after the name are the vendor id and then the video, system and shared memory in
  // bytes. The three video sizes differ, so the sorted order is unambiguous.
  backend.adapters = {{u"Small", 0x1234, 1ull << 30, 0, 2ull << 30},
                      {u"Big", 0x10DE, 4ull << 30, 0, 0},
                      {u"Middle", 0x8086, 2ull << 30, 0, 0}};
}

// Each row starts a fresh device from the two text settings and looks at the first creation
// attempt. The user's index counts in the list sorted by video memory, while the fake records the
// enumeration index, so the two numbers differ in most rows.
TEST(D3D11Device, AdapterIndexAndDriverTypeSettings) {
  struct Case {
    const char* what;
    Optional<String> index;
    Optional<String> driver;
    // Whether the log names an adapter chosen by the user. An index that is absent, unreadable or
    // out of range gives no such line and leaves the choice to the default adapter.
    bool userLine;
    uint32 userIndex;   // in the sorted list
    int32 firstAdapter; // enumeration index of the first attempt's adapter, -1 none
    DriverType firstType;
    bool msaa;
  };
  // "0x1" is 1, which in the sorted list is Middle, enumeration index 2. "2abc" stops at the
  // letter and picks Small, index 0, whose vendor does not get multisampling. "010" is octal 8,
  // past the three adapters, so it is ignored. The driver name is case-sensitive: "warp" changes
  // nothing, while "WARP" wins over the adapter even though the user line is still logged.
  const Case cases[] = {
      {"absent", {}, {}, false, 0, -1, DriverType::Hardware, true},
      {"hexadecimal", String(u"0x1"), {}, true, 1, 2, DriverType::Unknown, true},
      {"digits then letters", String(u"2abc"), {}, true, 2, 0, DriverType::Unknown, false},
      {"one past the end", String(u"3"), {}, false, 0, -1, DriverType::Hardware, true},
      {"no digit", String(u"x"), {}, false, 0, -1, DriverType::Hardware, true},
      {"octal", String(u"010"), {}, false, 0, -1, DriverType::Hardware, true},
      {"lower-case warp", String(u"0"), String(u"warp"), true, 0, 1, DriverType::Unknown, true},
      {"WARP over an adapter", String(u"0"), String(u"WARP"), true, 0, -1, DriverType::Warp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the device, so the fake is in place when init runs and C++ destroys the
    // device first.
    test::ScopedFakeGpu fakeGpu;
    FakeBackend& backend = fakeGpu.backend;
    addAdapters(backend);
    // The recorder has to exist before init, because the lines under test are logged during it.
    detail::LogRecorder log;
    D3D11Device device;
    ASSERT_TRUE(device.init({c.index, c.driver}));
    // The line carries the sorted index. Rows that expect no line have index 0, so for them the
    // check is that the line for 0 is absent.
    const String line = Format(u"ユーザによって指定されたグラフィックスアダプター: [", c.userIndex, u"]");
    EXPECT_EQ(logged(log, line, LogLevel::Info), c.userLine);
    // Fatal, because the next lines index the first attempt and an empty vector has none.
    ASSERT_FALSE(backend.attempts.empty());
    EXPECT_EQ(backend.attempts[0].adapter, c.firstAdapter);
    EXPECT_EQ(backend.attempts[0].driverType, c.firstType);
    // The fake accepts the first attempt here, so a second one would mean that a fallback ran
    // without need.
    EXPECT_EQ(backend.attempts.size(), 1u);
    EXPECT_EQ(device.msaaAllowed(), c.msaa);
    EXPECT_TRUE(device.getDevice());
  }
}

// The parser follows the C rules for base 0: leading blanks and a sign are skipped, 0x selects
// hexadecimal and a leading 0 octal, and reading stops at the first character that does not fit.
// No digits at all gives an empty value, which differs from a parsed 0.
TEST(D3D11Device, ParsesNumbersLikeC) {
  struct Case {
    const char16_t* text;
    Optional<uint32> value;
  };
  // "017" is 1 * 8 + 7 = 15. "09" reads the 0 as octal and stops at the 9, giving 0, and "0x"
  // keeps its 0 although no hexadecimal digit follows. "-1" wraps to the largest value, and a
  // number too large for 32 bits is held at that value.
  const Case cases[] = {
      {u"7", 7u},  {u"  12", 12u}, {u"0x1F", 31u}, {u"0X10z", 16u},      {u"017", 15u},
      {u"09", 0u}, {u"0x", 0u},    {u"+3", 3u},    {u"-1", 0xFFFFFFFFu}, {u"99999999999", 0xFFFFFFFFu},
      {u"", {}},   {u"abc", {}},   {u" -", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUTF8(c.text));
    EXPECT_EQ(detail::parseCUnsigned(c.text), c.value);
  }
}

// The log shows the order of enumeration, Small, Big, Middle, and not the order by memory that the
// user's index refers to.
TEST(D3D11Device, AdaptersAreLoggedInEnumerationOrder) {
  test::ScopedFakeGpu fakeGpu;
  FakeBackend& backend = fakeGpu.backend;
  addAdapters(backend);
  detail::LogRecorder log;
  D3D11Device device;
  ASSERT_TRUE(device.init({}));
  const auto lines = texts(log);
  const auto head = std::find(lines.begin(), lines.end(), String(u"グラフィックスアダプター:"));
  ASSERT_NE(head, lines.end());
  // The heading and three adapter lines must be there before head[1] to head[3] are read.
  ASSERT_GE(lines.end() - head, 4);
  EXPECT_EQ(head[1], Format(u"[0] Small (VRAM: ", FormatDataSize(1ll << 30), u", System: ", FormatDataSize(0),
                            u", Shared: ", FormatDataSize(2ll << 30), u")"));
  EXPECT_TRUE(head[2].startsWith(u"[1] Big (VRAM: "));
  EXPECT_TRUE(head[3].startsWith(u"[2] Middle (VRAM: "));
}

// Walks the whole chain of fallbacks by letting the fake refuse each driver type except WARP.
TEST(D3D11Device, FallsBackToTheSoftwareDevice) {
  test::ScopedFakeGpu fakeGpu;
  FakeBackend& backend = fakeGpu.backend;
  addAdapters(backend);
  backend.deviceResult = [](const FakeBackend::Attempt& a) {
    return a.driverType == DriverType::Warp ? gpu::Result::Ok : gpu::Result::Unsupported;
  };
  detail::LogRecorder log;
  D3D11Device device;
  ASSERT_TRUE(device.init({String(u"1"), {}}));
  struct Expected {
    int32 adapter;
    DriverType type;
    uint32 flags;
  };
  // User index 1 is Middle, enumeration index 2. It is tried with flags 0 and then 9, both times
  // with driver type Unknown, as Direct3D 11 requires when an adapter is given. Then come two
  // attempts on the default hardware adapter and finally WARP, five attempts in all.
  const Expected attempts[] = {{2, DriverType::Unknown, 0},
                               {2, DriverType::Unknown, 9},
                               {-1, DriverType::Hardware, 0},
                               {-1, DriverType::Hardware, 0},
                               {-1, DriverType::Warp, 0}};
  // The counts must agree before the loop uses one index for both lists.
  ASSERT_EQ(backend.attempts.size(), std::size(attempts));
  for (size_t i = 0; i < std::size(attempts); ++i) {
    EXPECT_EQ(backend.attempts[i].adapter, attempts[i].adapter) << i;
    EXPECT_EQ(backend.attempts[i].driverType, attempts[i].type) << i;
    EXPECT_EQ(backend.attempts[i].flags, attempts[i].flags) << i;
  }
  const auto lines = texts(log);
  const std::vector<String> order = {u"グラフィックスデバイスを作成します。",
                                     u"デフォルトのグラフィックスアダプターのグラフィックスデバイスを作成します。",
                                     u"D3D_DRIVER_TYPE_WARP デバイスの作成を試みます。",
                                     u"Direct3D 11 driver type: WARP (feature level: 11_0)"};
  // Each search starts where the previous one ended, so the four lines must appear in this order,
  // though others may stand between them. Once a line is missing, the iterator stays at the end
  // and the later ones fail too.
  auto at = lines.begin();
  for (const String& line : order) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << ToUTF8(line);
  }
  // Multisampling is off once the software device is in use, whatever adapter the user asked for.
  EXPECT_FALSE(device.msaaAllowed());
}

// An unknown name in the environment makes init fail without falling back to another back end, and
// the log line repeats the name beside the known ones.
TEST(D3D11Device, AnUnknownBackEndNameStopsTheDeviceAndSaysWhy) {
  test::ScopedEnv env("TLV_GPU_BACKEND", "vulkan");
  detail::LogRecorder log;
  D3D11Device device;
  EXPECT_FALSE(device.init({}));
  EXPECT_FALSE(device.getDevice());
  EXPECT_TRUE(logged(log, u"TLV_GPU_BACKEND=vulkan: no such back end (known: gl, fake)", LogLevel::Fail));
}

TEST(D3D11Device, TheBackEndInUseIsLogged) {
  test::ScopedFakeGpu fakeGpu;
  detail::LogRecorder log;
  D3D11Device device;
  ASSERT_TRUE(device.init({}));
  EXPECT_TRUE(logged(log, u"GPU back end: fake", LogLevel::Info));
}

// With each attempt refused, the component's init has to fail at its first step and leave the
// later parts unmade.
TEST(D3D11Device, NoDeviceAtAllStopsTheComponent) {
  test::ScopedFakeGpu fakeGpu;
  FakeBackend& backend = fakeGpu.backend;
  backend.deviceResult = [](const FakeBackend::Attempt&) { return gpu::Result::Unsupported; };
  detail::LogRecorder log;
  TalvoEngine engine{EngineFactories()};
  // The engine hands out the interface. The cast relies on EngineFactories supplying a CD3D11 for
  // it.
  CD3D11& graphics = *static_cast<CD3D11*>(TalvoEngine::GetGraphics());
  EXPECT_FALSE(graphics.init(D3D11Device::Settings{}));
  EXPECT_TRUE(logged(log, u"D3D11 デバイスの作成に失敗しました。", LogLevel::Fail));
  // Null here shows that init returned before making the multisample settings and the swap chain,
  // both of which need a device.
  EXPECT_EQ(graphics.getMultiSample(), nullptr);
  EXPECT_EQ(graphics.getSwapChain(), nullptr);
}

// The probe asks the device for the quality levels of a format at a sample count and settles on
// one count and quality that the colour and the depth format both accept.
TEST(D3D11MultiSample, ProbeTable) {
  struct Case {
    const char* what;
    bool msaa; // through the vendor of a user adapter
    std::function<uint32(gpu::Format, uint32)> levels;
    uint32 count, quality;
  };
  // Builds an answer function: one sample has one level, counts up to max have the given number of
  // levels, and larger counts have 0, which means unsupported.
  const auto upTo = [](uint32 max, uint32 levels) {
    return [=](gpu::Format, uint32 n) { return n == 1 ? 1u : n <= max ? levels : 0u; };
  };
  // With 8 levels at 4 samples the expected quality is 4, and with 2 levels it is 1, the highest
  // index below 2. A device that stops at 3 samples falls to 1 and not to 2. In the last two rows
  // a single format refuses: depth above 2 samples leaves a count of 2, colour above 1 leaves 1.
  const Case cases[] = {
      {"4 passes", true, upTo(32, 8), 4, 4},
      {"4 passes with few levels", true, upTo(4, 2), 4, 1},
      {"3 is the largest", true, upTo(3, 8), 1, 0},
      {"only 1 and 2", true, upTo(2, 1), 2, 0},
      {"not allowed", false, upTo(32, 8), 1, 0},
      {"depth format refuses 4", true,
       [](gpu::Format format, uint32 n) { return format == gpu::Format::D32_Float_S8X24_Uint && n > 2 ? 0u : 1u; }, 2,
       0},
      {"colour format refuses 2", true,
       [](gpu::Format format, uint32 n) { return format == gpu::Format::R8G8B8A8_Unorm && n > 1 ? 0u : 1u; }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedFakeGpu fakeGpu;
    FakeBackend& backend = fakeGpu.backend;
    // The vendor id decides whether the device allows multisampling. The index "0" passed to init
    // below makes this sole adapter the user's choice, so that its vendor is looked at.
    backend.adapters = {{u"Vendor", c.msaa ? 0x1002u : 0x5143u, 1, 0, 0}};
    backend.qualityLevels = c.levels;
    D3D11Device device;
    ASSERT_TRUE(device.init({String(u"0"), {}}));
    D3D11MultiSample ms;
    ms.probe(device);
    EXPECT_EQ(ms.count, c.count);
    EXPECT_EQ(ms.quality, c.quality);
  }
}

// Records what the flush asks, in order.
class RecordingPasses final : public GraphicsPasses {
public:
  // The first four are the replies to isEmpty, so true means that the renderer has nothing to
  // draw. The defaults describe a frame with 2D drawing and no 3D.
  struct Answers {
    bool shadow = true, deferred = true, forward = true, twoD = false, postEffect = false;
  };
  // With `targets`, a 2D flush says whether anything reads the scene's alpha after it.
  explicit RecordingPasses(Answers answers, std::vector<std::string>& log, const D3D11RenderTarget* targets = nullptr)
      : a_(answers), log_(log), targets_(targets) {}

  bool init() override { return true; }
  // Logs the question as well as answering it, which makes the order and number of questions part
  // of what the tests compare.
  bool isEmpty(Renderer r) override {
    log_.push_back("isEmpty " + name(r));
    return r == Renderer::Shadow     ? a_.shadow
           : r == Renderer::Deferred ? a_.deferred
           : r == Renderer::Forward  ? a_.forward
                                     : a_.twoD;
  }
  // The targets are asked at the moment of the flush, because sceneAlphaUnseen holds only while
  // the pass runs. Without targets the entry stays a plain "flush 2D".
  void flush(Renderer r) override {
    const bool unseen = targets_ && r == Renderer::Renderer2D && targets_->sceneAlphaUnseen();
    log_.push_back("flush " + name(r) + (unseen ? ", its alpha unseen" : ""));
  }
  void reset(Renderer r) override { log_.push_back("reset " + name(r)); }
  void drawLighting(bool shadow) override { log_.push_back(shadow ? "lighting with shadow" : "lighting"); }
  void drawComposition() override { log_.push_back("composition"); }
  bool postEffectActive() override { return a_.postEffect; }
  void draw3DToScene() override { log_.push_back("3D to scene"); }
  void drawSceneToPostEffectSource() override { log_.push_back("scene to post-effect source"); }
  void drawPostEffect() override { log_.push_back("post effect"); }
  void drawSceneToBackBuffer() override { log_.push_back("scene to back buffer"); }
  void drawSceneTo3DTarget() override { log_.push_back("scene to 3D target"); }
  void setTargetSize(const Size& s) override {
    log_.push_back("size " + std::to_string(s.width) + "x" + std::to_string(s.height));
  }

private:
  static std::string name(Renderer r) {
    switch (r) {
    case Renderer::Shadow: return "shadow";
    case Renderer::Deferred: return "deferred";
    case Renderer::Forward: return "forward";
    default: return "2D";
    }
  }
  Answers a_;
  // The log belongs to the test and must outlive the calls made through these passes.
  std::vector<std::string>& log_;
  // Null unless a test asks about the scene's alpha.
  const D3D11RenderTarget* targets_;
};

// The engine's graphics component (with its texture component) on the fake.
class GraphicsOnFake : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on an
  // initialised component.
  void SetUp() override { ASSERT_TRUE(graphics_.init(D3D11Device::Settings{})); }
  gpu::FakeContext& context() { return backend_.lastDevice->fakeContext(); }
  // The cast holds because the swap chain was created by the fake back end.
  gpu::FakeSwapChain& swapChain() {
    return *static_cast<gpu::FakeSwapChain*>(graphics_.getSwapChain()->getSwapChain());
  }
  static const gpu::Texture2D* texture(const Texture& t) { return TalvoEngine::GetTexture()->getTexture2D(t.id()); }
  static uint32 samples(const Texture& t) { return detail::textureSampleCount(t.id()); }

  // Member order matters: the fake is installed before the engine is built and removed after the
  // engine is gone, and graphics_ can be looked up only once engine_ exists.
  test::ScopedFakeGpu fakeGpu_;
  FakeBackend& backend_ = fakeGpu_.backend;
  TalvoEngine engine_{EngineFactories()};
  CD3D11& graphics_ = *static_cast<CD3D11*>(TalvoEngine::GetGraphics());
};

// The scene and its depth share the probed 4 samples, since targets bound together must agree,
// while the first G-buffer and the 3D composition have one sample. The post-effect source stays
// empty until something needs it.
TEST_F(GraphicsOnFake, InitBuildsEverythingInOrder) {
  EXPECT_EQ(graphics_.getMultiSample()->count, 4u);
  EXPECT_EQ(graphics_.getRenderTarget()->sceneSize(), (Size{640, 480}));
  EXPECT_EQ(samples(graphics_.getRenderTarget()->sceneTexture()), 4u);
  EXPECT_EQ(samples(graphics_.getRenderTarget()->sceneDepth()), 4u);
  EXPECT_EQ(samples(graphics_.getRenderTarget()->gbuffer0()), 1u);
  EXPECT_EQ(samples(graphics_.getRenderTarget()->composition3D()), 1u);
  EXPECT_EQ(graphics_.getRenderTarget()->shadowTexture().size(), (Size{1024, 1024}));
  EXPECT_TRUE(graphics_.getRenderTarget()->postEffectSource().isEmpty());
  EXPECT_EQ(context().topology(), gpu::Topology::TriangleList);
  const auto names = backend_.calls.names();
  // Only the first four calls are compared, so resources created later may change without breaking
  // the test.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"EnumAdapters", "CreateDevice", "CreateSwapChain", "MakeWindowAssociation"}));
}

TEST_F(GraphicsOnFake, FlushOrder) {
  struct Case {
    const char* what;
    RecordingPasses::Answers answers;
    std::vector<std::string> expected;
  };
  // The flush asks all four questions before it draws or resets anything, so these entries begin
  // each expected log.
  const std::vector<std::string> asked = {"isEmpty deferred", "isEmpty forward", "isEmpty shadow", "isEmpty 2D"};
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = asked;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  // A renderer that is empty is reset where a filled one is flushed. Deferred drawing brings
  // lighting and composition with it, and "3D to scene" appears only when deferred or forward drew
  // something. The post effect replaces the copy to the back buffer, and that copy happens even in
  // an empty frame.
  const Case cases[] = {
      {"2D only", {}, with({"reset shadow", "reset deferred", "reset forward", "flush 2D", "scene to back buffer"})},
      {"deferred with shadow",
       {false, false, true, false, false},
       with({"flush shadow", "flush deferred", "lighting with shadow", "composition", "reset forward", "3D to scene",
             "flush 2D", "scene to back buffer"})},
      {"forward with post effect",
       {true, true, false, false, true},
       with({"reset shadow", "reset deferred", "flush forward", "3D to scene", "flush 2D",
             "scene to post-effect source", "post effect"})},
      {"nothing at all",
       {true, true, true, true, false},
       with({"reset shadow", "reset deferred", "reset forward", "reset 2D", "scene to back buffer"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    // New passes for each row, so no answers or log entries carry over from the row before.
    graphics_.setPasses(std::make_unique<RecordingPasses>(c.answers, log));
    EXPECT_TRUE(graphics_.flush());
    EXPECT_EQ(log, c.expected);
  }
}

// A post effect reads the scene as the 2D pass leaves it; otherwise the copy into the back
// buffer takes its alpha as one. A 2D pass flushed alone goes under the 3D image.
TEST_F(GraphicsOnFake, The2DPassKnowsWhetherAnythingReadsTheScenesAlpha) {
  const D3D11RenderTarget* targets = graphics_.getRenderTarget();
  for (const bool postEffect : {false, true}) {
    SCOPED_TRACE(postEffect ? "post effect" : "no post effect");
    std::vector<std::string> log;
    // The three 3D renderers are empty and 2D is not, so the post effect is the one thing that
    // differs between the two rounds.
    graphics_.setPasses(
        std::make_unique<RecordingPasses>(RecordingPasses::Answers{true, true, true, false, postEffect}, log, targets));
    EXPECT_TRUE(graphics_.flush());
    EXPECT_NE(std::find(log.begin(), log.end(), postEffect ? "flush 2D" : "flush 2D, its alpha unseen"), log.end());
    EXPECT_FALSE(targets->sceneAlphaUnseen()) << "only during the pass";
    // Without this the search after flush2D could find the entry of the full flush above.
    log.clear();
    // This pass ends up beneath the 3D image, where its alpha still counts, so the entry must be
    // the plain one with or without a post effect.
    EXPECT_TRUE(graphics_.flush2D());
    EXPECT_NE(std::find(log.begin(), log.end(), "flush 2D"), log.end());
  }
}

TEST_F(GraphicsOnFake, Flush2DComposesIntoThe3DTarget) {
  std::vector<std::string> log;
  graphics_.setPasses(std::make_unique<RecordingPasses>(RecordingPasses::Answers{}, log));
  // The 2D drawing of the frame so far: red in the scene, depth 1.
  const D3D11RenderTarget& rt = *graphics_.getRenderTarget();
  // Red and depth 1 both differ from the values a clear leaves, so the checks at the end can tell
  // a cleared scene from an untouched one.
  const float red[4] = {1, 0, 0, 1};
  context().clearRenderTargetView(detail::textureRTV(rt.sceneTexture().id()), red);
  context().clearDepthStencilView(detail::textureDSV(rt.sceneDepth().id()), gpu::ClearFlag::Depth, 1.0f, 0);
  EXPECT_TRUE(graphics_.flush2D());
  EXPECT_EQ(log, (std::vector<std::string>{"isEmpty 2D", "flush 2D", "scene to 3D target"}));
  // The next 2D pass starts on a cleared scene.
  const auto scene = gpu::ReadFakeTexture(texture(rt.sceneTexture()));
  // The first pixel must hold the background colour 11, 22, 33 again, not the red written above.
  EXPECT_EQ(scene.data[0], 11);
  EXPECT_EQ(scene.data[1], 22);
  EXPECT_EQ(scene.data[2], 33);
  float depth = -1;
  // Copies the first four bytes of the depth texture into a float. The scene's depth is cleared to
  // 0, not to 1.
  std::memcpy(&depth, gpu::ReadFakeTexture(texture(rt.sceneDepth())).data, 4);
  EXPECT_EQ(depth, 0.0f);
}

TEST_F(GraphicsOnFake, ResizeToTheSameSizeChangesNothing) {
  std::vector<std::string> log;
  graphics_.setPasses(std::make_unique<RecordingPasses>(RecordingPasses::Answers{}, log));
  // Drops the calls made during init, so an empty list means that the resize made none.
  swapChain().clearCalls();
  EXPECT_TRUE(graphics_.resizeBuffers({640, 480}));
  EXPECT_TRUE(swapChain().calls().empty());
  EXPECT_TRUE(log.empty());

  // The smallest size goes through the full path: the window target, the buffers, and then the
  // back buffer fetched again, as the old one cannot survive ResizeBuffers. The passes hear of the
  // new size once.
  EXPECT_TRUE(graphics_.resizeBuffers({1, 1}));
  EXPECT_EQ(swapChain().names(), (std::vector<std::string>{"ResizeTarget", "ResizeBuffers", "GetBuffer"}));
  EXPECT_EQ(log, (std::vector<std::string>{"size 1x1"}));
  const D3D11RenderTarget& rt = *graphics_.getRenderTarget();
  EXPECT_EQ(rt.sceneSize(), (Size{1, 1}));
  EXPECT_EQ(rt.scaledSize(), (Size{1, 1}));
  EXPECT_EQ(rt.backBuffer().size(), (Size{1, 1}));
  EXPECT_EQ(rt.sceneTexture().size(), (Size{1, 1}));
  EXPECT_EQ(rt.lightTexture().size(), (Size{1, 1}));
  // The shadow map has a size of its own and does not follow the window.
  EXPECT_EQ(rt.shadowTexture().size(), (Size{1024, 1024}));
  EXPECT_EQ(rt.viewport().width, 1.0f);
}

// A refusal by the swap chain has to come back as false from resizeBuffers, with a log line that
// names the step that failed.
TEST_F(GraphicsOnFake, ResizeFailsWhenTheSwapChainDoes) {
  swapChain().resizeResult = gpu::Result::Fail;
  detail::LogRecorder log;
  EXPECT_FALSE(graphics_.resizeBuffers({800, 600}));
  EXPECT_TRUE(logged(log, u"Core11SwapChain::resizeTarget() : m_swapChain->ResizeTarget() failed.", LogLevel::Fail));
}

TEST_F(GraphicsOnFake, ClearGivesEveryTargetItsValue) {
  ASSERT_TRUE(graphics_.clear());
  const D3D11RenderTarget& rt = *graphics_.getRenderTarget();
  const auto scene = gpu::ReadFakeTexture(texture(rt.sceneTexture()));
  EXPECT_EQ(scene.data[0], 11);
  EXPECT_EQ(scene.data[1], 22);
  EXPECT_EQ(scene.data[2], 33);
  EXPECT_EQ(scene.data[3], 255);
  // The 3D composition's alpha is the luma of the background; it is an sRGB target.
  const auto composition = gpu::ReadFakeTexture(texture(rt.composition3D()));
  // The weighted sum for 11, 22, 33 is 19.965, or 0.0783 of 255. Its square root is about 0.28, so
  // the stored alpha is close to 71.
  const double luma = std::sqrt((0.299 * 11 + 0.587 * 22 + 0.114 * 33) / 255.0);
  EXPECT_NEAR(composition.data[3], luma * 255.0, 1.0);
  uint32 shadow = 0;
  // The low 24 bits of the word hold the depth. The mask leaves out the upper 8 bits, so their
  // content does not matter.
  std::memcpy(&shadow, gpu::ReadFakeTexture(texture(rt.shadowTexture())).data, 4);
  EXPECT_EQ(shadow & 0xFFFFFF, 0xFFFFFFu) << "depth 1.0 in 24 bits";
  float depth = -1;
  std::memcpy(&depth, gpu::ReadFakeTexture(texture(rt.sceneDepth())).data, 4);
  EXPECT_EQ(depth, 0.0f);
}

// Direct3D 11 does not allow a texture to be shader input and output at once, so each change of
// target has to release the inputs of the pass before.
TEST_F(GraphicsOnFake, BindingNeverLeavesATargetBoundAsInput) {
  D3D11RenderTarget& rt = *graphics_.getRenderTarget();
  rt.bindSceneToBackBuffer();
  EXPECT_EQ(context().shaderResource(gpu::ShaderStage::Pixel, 0), detail::textureSRV(rt.sceneTexture().id()));
  EXPECT_EQ(context().renderTarget(0), detail::textureRTV(rt.backBuffer().id()));
  context().clearCalls();
  rt.bind2D();
  // The order is the point: the shader resources are cleared first, and only then does the scene
  // become the render target.
  EXPECT_EQ(context().names(), (std::vector<std::string>{"VSSetShaderResources", "PSSetShaderResources",
                                                         "OMSetRenderTargets", "RSSetViewports"}));
  EXPECT_EQ(context().shaderResource(gpu::ShaderStage::Pixel, 0), nullptr);
  EXPECT_EQ(context().renderTarget(0), detail::textureRTV(rt.sceneTexture().id()));
  EXPECT_EQ(context().depthStencilView(), detail::textureDSV(rt.sceneDepth().id()));

  rt.bindShadowTarget();
  // The shadow pass writes depth alone, so no colour target is bound, and the viewport takes the
  // shadow map's 1024 instead of the window's width.
  EXPECT_EQ(context().renderTarget(0), nullptr);
  EXPECT_EQ(context().viewport().width, 1024.0f);
  rt.bindLightAccumulation();
  // The shadow map, the depth target a moment ago, is now read in pixel slot 2.
  EXPECT_EQ(context().shaderResource(gpu::ShaderStage::Pixel, 2), detail::textureSRV(rt.shadowTexture().id()));
}

// The source is made when it is first bound. A resize leaves the old 640 x 480 texture in place,
// and the next bind replaces it with one of the new size.
TEST_F(GraphicsOnFake, PostEffectSourceFollowsTheBackBufferLazily) {
  D3D11RenderTarget& rt = *graphics_.getRenderTarget();
  rt.bindSceneToPostEffectSource();
  EXPECT_EQ(rt.postEffectSource().size(), (Size{640, 480}));
  ASSERT_TRUE(graphics_.resizeBuffers({320, 200}));
  EXPECT_EQ(rt.postEffectSource().size(), (Size{640, 480}));
  rt.bindSceneToPostEffectSource();
  EXPECT_EQ(rt.postEffectSource().size(), (Size{320, 200}));
}

TEST_F(GraphicsOnFake, InputLayoutsFromTheShaderComponentsVertexShaders) {
  const VertexShader& sprite = TalvoEngine::GetShader()->getBuiltinVS(0);
  ASSERT_FALSE(sprite.isEmpty());
  // Offsets in bytes: two floats of position fill 0 to 7, two of texture coordinates 8 to 15, and
  // the packed colour starts at 16.
  const Array<InputElementDesc> sprite2D = {{"POSITION", 0, gpu::Number(gpu::Format::R32G32_Float), 0, 0, 0, 0},
                                            {"TEXCOORD", 0, gpu::Number(gpu::Format::R32G32_Float), 0, 8, 0, 0},
                                            {"COLOR", 0, gpu::Number(gpu::Format::R8G8B8A8_Unorm), 0, 16, 0, 0}};
  EXPECT_FALSE(InputLayout(sprite2D, sprite).isEmpty());
  // Started after the layout that succeeds, so the list compared below holds just the lines of the
  // two failures.
  detail::LogRecorder log;
  // Leaves out COLOR, which the sprite shader reads, so the layout cannot match the shader's
  // inputs and comes out empty.
  EXPECT_TRUE(InputLayout(Array<InputElementDesc>(sprite2D.begin(), sprite2D.begin() + 2), sprite).isEmpty());
  EXPECT_TRUE(InputLayout(sprite2D, VertexShader()).isEmpty());
  EXPECT_EQ(texts(log),
            (std::vector<String>{u"InputLayout の作成に失敗しました。", u"InputLayout の作成に失敗しました。",
                                 u"空の VertexShader から InputLayout を作成することはできません。"}));
}

// The graphics context can be current on one thread at a time, so a hand-over releases it first
// and then makes it current again. Both calls are checked on the fake device beneath.
TEST_F(GraphicsOnFake, ThreadHandOverGoesThroughTheDevice) {
  D3D11Device& device = *graphics_.getDevice();
  device.releaseCurrent();
  EXPECT_FALSE(backend_.lastDevice->current());
  EXPECT_TRUE(device.makeCurrent());
  EXPECT_TRUE(backend_.lastDevice->current());
}

} // namespace
} // namespace tlv
