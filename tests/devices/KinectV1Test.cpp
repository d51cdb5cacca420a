/*
 * Drives the Kinect v1 component against a scripted fake runtime and checks log texts, runtime
 * calls, frames and bodies. The fixture installs the fake before it constructs the component; a
 * test then queues frames on the fake, calls update() to have them fetched and reads them through
 * the getters, where a successful read clears the matching new-frame flag. Streams have to be
 * started first, and bodies or player indices also need depth. A derived fixture scripts skeleton
 * frames to test how up to two people are chosen and keep their slots.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ScopedEnv.hpp"
#include "devices/CKinectV1.hpp"
#include "graphics/TextureData11.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "platform/devices/kinect1/fake/FakeKinectV1.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

namespace k1 = platform::kinect1;

// A component on the fake runtime, loaded; frames are pushed and pulled over updates.
class KinectV1Frames : public ::testing::Test {
protected:
  // The member initialisers have already installed the fake when the component is built here.
  // Clearing the log drops the text init() wrote, so tests see only their own.
  void SetUp() override {
    kinect_ = std::make_unique<CKinectV1>();
    ASSERT_TRUE(kinect_->init());
    log_.clear();
  }

  bool logged(const char16_t* text) const { return log_.hasText(String(text)); }

  // The fourth byte is left 0, so the alpha of 255 that tests expect must come from the
  // component's conversion.
  static std::vector<std::uint8_t> bgrx(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < v.size(); i += 4) v[i] = b, v[i + 1] = g, v[i + 2] = r, v[i + 3] = 0;
    return v;
  }
  // Repeats one packed 16-bit value: millimetres shifted left by three, with the player index in
  // the low three bits.
  static std::vector<std::uint8_t> depth(int w, int h, std::uint16_t value) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < v.size(); i += 2) std::memcpy(&v[i], &value, 2);
    return v;
  }

  // Destruction runs in reverse: the component goes first, then the installation, then the fake,
  // so the component never outlives the runtime it uses. Keep this order.
  detail::LogRecorder log_;
  k1::FakeKinectV1 runtime_;
  platform::ScopedBackend<k1::Runtime> installed_{runtime_};
  k1::FakeKinectV1* fake_ = &runtime_;
  std::unique_ptr<CKinectV1> kinect_;
};

TEST(KinectV1Init, TheRuntimeLoadStatesGiveTheirTexts) {
  struct Case {
    k1::LoadResult load;
    bool result;
    std::vector<String> texts;
  } cases[] = {
      {k1::LoadResult::Loaded, true, {u"Kinect v1 を使用できます。"}},
      {k1::LoadResult::NoLibrary, false, {u"Kinect v1 は使用できません。"}},
      {k1::LoadResult::NoEntryPoints,
       false,
       {u"Kinect v1: NuiGetSensorCount と NuiCreateSensorByIndex のロードに失敗しました。",
        u"Kinect v1 は使用できません。"}},
  };
  for (const Case& c : cases) {
    detail::LogRecorder log;
    k1::FakeKinectV1 runtime;
    runtime.setLoadResult(c.load);
    const platform::ScopedBackend<k1::Runtime> installed(runtime);
    CKinectV1 kinect;
    EXPECT_EQ(kinect.init(), c.result);
    // The whole list is compared in order, so an extra text fails too. It is taken before
    // hasSensor() and start(), which could add texts of their own.
    std::vector<String> texts;
    for (const auto& e : log.entries()) texts.push_back(e.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(kinect.hasSensor(), c.result);
    EXPECT_EQ(kinect.start(KinectV1Color640x480), c.result);
    // getBodies() answers true even with no runtime loaded; only the empty slots tell that nobody
    // is there.
    Optional<KinectV1Body> bodies[2];
    EXPECT_TRUE(kinect.getBodies(bodies));
    EXPECT_FALSE(bodies[0] || bodies[1]);
  }
}

// freenect loads but finds no sensor when no device is attached; an unknown name fails init()
// itself. The expected text lists the known back ends, so it has to change when one is added.
TEST(KinectV1Init, TheBackendIsPickedByNameAndAnUnknownNameLeavesNoRuntime) {
  const struct {
    const char* name;
    bool init, sensor;
  } cases[] = {{"fake", true, true}, {"freenect", true, false}, {"nonexistent", false, false}};
  for (const auto& c : cases) {
    detail::LogRecorder log;
    test::ScopedEnv backend("TLV_KINECT1_BACKEND", c.name);
    CKinectV1 kinect;
    EXPECT_EQ(kinect.init(), c.init) << c.name;
    EXPECT_EQ(kinect.hasSensor(), c.sensor) << c.name;
    EXPECT_EQ(log.hasText(u"TLV_KINECT1_BACKEND=nonexistent: no such back end (known: freenect, fake)"), !c.init)
        << c.name;
  }
}

TEST_F(KinectV1Frames, WithoutASensorNothingConnects) {
  fake_->setSensorCount(0);
  EXPECT_FALSE(kinect_->hasSensor());
  EXPECT_FALSE(kinect_->connect());
  EXPECT_FALSE(kinect_->start(KinectV1Color640x480));
  EXPECT_FALSE(logged(u"Kinect v1 に接続しました。"));
}

// A refused start keeps the connection, makes no initialize call and records no flags. With both
// bodies and body index asked for, the body text is the one given.
TEST_F(KinectV1Frames, BodiesOrBodyIndexWithoutDepthAreRefusedAndLeaveTheSensorStopped) {
  const struct {
    uint32 flags;
    const char16_t* text;
  } cases[] = {
      {KinectV1Bodies, u"Body を取得するには Depth を有効にしてください。"},
      {KinectV1BodyIndex | KinectV1Color640x480, u"BodyIndex を取得するには Depth を有効にしてください。"},
      {KinectV1Bodies | KinectV1BodyIndex, u"Body を取得するには Depth を有効にしてください。"},
  };
  ASSERT_TRUE(kinect_->connect());
  for (const auto& c : cases) {
    log_.clear();
    fake_->clearCalls();
    EXPECT_FALSE(kinect_->start(c.flags));
    EXPECT_TRUE(logged(c.text));
    EXPECT_FALSE(kinect_->isStarted());
    EXPECT_EQ(kinect_->startFlags(), 0u);
    // Still connected: no second sensor is created, nothing was initialised.
    EXPECT_TRUE(kinect_->connect());
    for (const auto& call : fake_->calls()) {
      EXPECT_EQ(call.find("createSensor"), std::string::npos);
      EXPECT_EQ(call.find("initialize"), std::string::npos);
    }
  }
  EXPECT_EQ(log_.entries().size(), 1u); // the last case's text only
}

TEST_F(KinectV1Frames, EachFlagCombinationMakesItsRuntimeCalls) {
  // Where two sizes of one stream are given, the larger one is opened. The initialize value is a
  // sum: 0x2 for colour, 0x20 for depth, 0x1 for depth with player index, 0x8 for skeletons; depth
  // with bodies gives 0x28. Near mode adds a frame flag once the stream is open and turns the
  // seated skeleton value 0x4 into 0xC.
  const struct {
    uint32 flags;
    std::vector<std::string> calls;
  } cases[] = {
      {KinectV1Color640x480 | KinectV1Color80x60,
       {"initialize 0x2", "openImageStream Color 640x480 flags 0x0 limit 2"}},
      {KinectV1Color320x240 | KinectV1Depth80x60,
       {"initialize 0x22", "openImageStream Color 320x240 flags 0x0 limit 2",
        "openImageStream Depth 80x60 flags 0x0 limit 2"}},
      {KinectV1Depth640x480 | KinectV1Depth320x240 | KinectV1BodyIndex | KinectV1NearMode,
       {"initialize 0x1", "openImageStream DepthAndPlayerIndex 640x480 flags 0x0 limit 2",
        "setImageFrameFlags DepthAndPlayerIndex 0x20000"}},
      {KinectV1Depth320x240 | KinectV1Bodies | KinectV1NearMode | KinectV1Seated,
       {"initialize 0x28", "openImageStream Depth 320x240 flags 0x0 limit 2", "setImageFrameFlags Depth 0x20000",
        "skeletonTrackingEnable 0xC"}},
      {KinectV1Depth80x60 | KinectV1Bodies | KinectV1Seated,
       {"initialize 0x28", "openImageStream Depth 80x60 flags 0x0 limit 2", "skeletonTrackingEnable 0x4"}},
  };
  ASSERT_TRUE(kinect_->connect());
  for (const auto& c : cases) {
    fake_->clearCalls();
    // Starting again without stop() shuts the runtime down first, so a shutdown call may lead the
    // list; it is removed before comparing.
    ASSERT_TRUE(kinect_->start(c.flags));
    auto calls = fake_->calls();
    if (!calls.empty() && calls.front() == "shutdown") calls.erase(calls.begin()); // the previous start
    EXPECT_EQ(calls, c.calls) << std::hex << c.flags;
    EXPECT_EQ(kinect_->startFlags(), c.flags);
    EXPECT_TRUE(logged(u"Kinect を初期化しました。"));
  }
  kinect_->stop();
  EXPECT_FALSE(fake_->initialized());
}

// Each case lets one named call fail while the earlier steps work, so start() gives up at a
// different point.
TEST_F(KinectV1Frames, AFailingStepLogsItsTextAndLeavesTheComponentStopped) {
  const struct {
    const char* call;
    uint32 flags;
    const char16_t* text;
  } cases[] = {
      {"initialize", KinectV1Color640x480, u"Kinect v1 の初期化に失敗しました。"},
      {"openImageStream Color", KinectV1Color640x480, u"Kinect v1 Color の初期化に失敗"},
      {"openImageStream Depth", KinectV1Depth640x480, u"Kinect v1 Depth の初期化に失敗"},
      {"skeletonTrackingEnable", KinectV1Depth320x240 | KinectV1Bodies, u"fail: NuiSkeletonTrackingEnable"},
  };
  for (const auto& c : cases) {
    log_.clear();
    fake_->failCall(c.call);
    EXPECT_FALSE(kinect_->start(c.flags));
    EXPECT_TRUE(logged(c.text)) << c.call;
    EXPECT_FALSE(logged(u"Kinect を初期化しました。"));
    EXPECT_FALSE(kinect_->isStarted());
    kinect_->update();
    Image image;
    EXPECT_FALSE(kinect_->getColorFrame(image));
    // Without this a failing initialize would stay on and stop the later cases before their own
    // step.
    fake_->failCall(c.call, false);
  }
}

TEST_F(KinectV1Frames, TheMotorIsClampedAndOnlyMovesWhileStarted) {
  kinect_->setElevation(10);
  EXPECT_EQ(fake_->elevation(), 0);
  EXPECT_EQ(kinect_->getElevation(), 0);
  ASSERT_TRUE(kinect_->start(KinectV1Color640x480));
  // The range is -27 to 27. Each case differs from the position before it, so a call that moved
  // nothing would show.
  const std::pair<int32, int32> cases[] = {{40, 27}, {-40, -27}, {27, 27}, {-5, -5}};
  for (auto [asked, moved] : cases) {
    kinect_->setElevation(asked);
    EXPECT_EQ(fake_->elevation(), moved);
    EXPECT_EQ(kinect_->getElevation(), moved);
  }
}

TEST_F(KinectV1Frames, TheAccelerometerReadsOnlyWhileStarted) {
  // These values are exact in binary, so they can be compared exactly. The fourth component is
  // dropped.
  fake_->setAccelerometer({0.25f, -0.5f, 0.75f, 0.0f});
  EXPECT_EQ(kinect_->getAccelerometer(), Vec3());
  ASSERT_TRUE(kinect_->start(KinectV1Depth80x60));
  EXPECT_EQ(kinect_->getAccelerometer(), Vec3(0.25, -0.5, 0.75));
  fake_->failCall("getAccelerometer");
  EXPECT_EQ(kinect_->getAccelerometer(), Vec3());
  // Stopped before the failure is lifted, so the last zero comes from being stopped.
  kinect_->stop();
  fake_->failCall("getAccelerometer", false);
  EXPECT_EQ(kinect_->getAccelerometer(), Vec3());
}

TEST_F(KinectV1Frames, ColourFramesArriveAsRgbaOverSeveralUpdates) {
  ASSERT_TRUE(kinect_->start(KinectV1Color320x240));
  Image image;
  ASSERT_TRUE(kinect_->getColorFrame(image)); // opaque black until the first frame
  ASSERT_EQ(image.size(), Size(320, 240));
  EXPECT_EQ(image[0][0], Color(0, 0, 0, 255));
  EXPECT_FALSE(kinect_->hasNewColorFrame());

  const std::uint8_t shades[] = {10, 90, 200};
  for (std::uint8_t s : shades) {
    ASSERT_TRUE(fake_->pushColorFrame(bgrx(320, 240, s, 20, 30)));
    kinect_->update();
    EXPECT_TRUE(kinect_->hasNewColorFrame());
    ASSERT_TRUE(kinect_->getColorFrame(image));
    // Blue, green, red input comes out as red, green, blue: (s, 20, 30) reads as (30, 20, s). The
    // last pixel shows that the conversion reached the end.
    EXPECT_EQ(image[239][319], Color(30, 20, s, 255));
    EXPECT_FALSE(kinect_->hasNewColorFrame());
    kinect_->update(); // no frame waits: nothing new
    EXPECT_FALSE(kinect_->hasNewColorFrame());
  }
  kinect_->stop();
  EXPECT_FALSE(kinect_->getColorFrame(image));
}

TEST_F(KinectV1Frames, PackedDepthReadsMillimetresAndThePlayerIndex) {
  ASSERT_TRUE(kinect_->start(KinectV1Depth80x60 | KinectV1BodyIndex));
  ASSERT_EQ(kinect_->getDepthBuffer().size(), 80u * 60u);
  EXPECT_EQ(kinect_->getBodyIndexBuffer().size(), 80u * 60u);
  // 0x1F42 is 8002: 8002 >> 3 = 1000 mm and 8002 & 7 = player 2. 0x0FA1 is 4001: 500 mm and player
  // 1.
  for (std::uint16_t packed : {std::uint16_t(0x1F42), std::uint16_t(0x0FA1)}) {
    ASSERT_TRUE(fake_->pushDepthFrame(depth(80, 60, packed)));
    kinect_->update();
    EXPECT_TRUE(kinect_->hasNewDepthFrame());
    EXPECT_TRUE(kinect_->hasNewBodyIndexFrame());
    EXPECT_FALSE(kinect_->hasNewBodyFrame()); // bodies were not asked for
    std::vector<uint16> seen;
    Image image;
    ASSERT_TRUE(kinect_->getDepthFrame(image, [&](uint16 mm) {
      seen.push_back(mm);
      return Color(static_cast<uint8>(mm / 8), 0, 0, 255);
    }));
    ASSERT_EQ(seen.size(), 80u * 60u);
    EXPECT_EQ(seen.front(), packed >> 3);
    EXPECT_EQ(image.size(), Size(80, 60));
    EXPECT_FALSE(kinect_->hasNewDepthFrame());
    std::vector<uint8> players;
    ASSERT_TRUE(kinect_->getBodyIndexFrame(image, [&](uint8 p) {
      players.push_back(p);
      return Color(p, p, p, 255);
    }));
    ASSERT_EQ(players.size(), 80u * 60u);
    EXPECT_EQ(players.back(), packed & 7);
    EXPECT_FALSE(kinect_->hasNewBodyIndexFrame());
  }
  // The raw buffer keeps the packed value, player bits included; only the callbacks get it split.
  EXPECT_EQ(kinect_->getDepthBuffer()[0], 0x0FA1);
}

TEST_F(KinectV1Frames, TheGettersAnswerFalseForStreamsThatWereNotStarted) {
  ASSERT_TRUE(kinect_->start(KinectV1Color80x60));
  Image image;
  auto depthMap = [](uint16) { return Color(); };
  auto indexMap = [](uint8) { return Color(); };
  EXPECT_FALSE(kinect_->getDepthFrame(image, depthMap));
  EXPECT_FALSE(kinect_->getBodyIndexFrame(image, indexMap));
  DynamicTexture texture;
  EXPECT_FALSE(kinect_->getDepthFrame(texture, depthMap));
  EXPECT_FALSE(kinect_->getBodyIndexFrame(texture, indexMap));
  EXPECT_TRUE(kinect_->getDepthBuffer().empty());
  // A second start replaces the streams: colour is gone although it was running before. Depth can
  // be read before its first frame has come.
  ASSERT_TRUE(kinect_->start(KinectV1Depth320x240));
  EXPECT_FALSE(kinect_->getColorFrame(image));
  EXPECT_FALSE(kinect_->getBodyIndexFrame(image, indexMap)); // no player index asked for
  EXPECT_TRUE(kinect_->getDepthFrame(image, depthMap));
  EXPECT_EQ(image.size(), Size(320, 240));
}

TEST_F(KinectV1Frames, AFrameOfTheWrongSizeIsRefusedAndNotCopied) {
  ASSERT_TRUE(kinect_->start(KinectV1Color640x480 | KinectV1Depth80x60));
  // For each stream, one size too large and one too small or empty. Colour needs 640 * 480 * 4 =
  // 1228800 bytes, depth 80 * 60 * 2 = 9600.
  const struct {
    bool color;
    std::size_t bytes;
    const char16_t* text;
  } cases[] = {
      {true, 640 * 480 * 4 + 4096, u"Fail GetNextFrame RGB"},
      {true, 320 * 240 * 4, u"Fail GetNextFrame RGB"},
      {false, 80 * 60 * 2 + 2, u"Fail GetNextFrame Depth"},
      {false, 0, u"Fail GetNextFrame Depth"},
  };
  for (const auto& c : cases) {
    log_.clear();
    // The filling is not zero, so a copy of a refused frame would show in the pixel checks after
    // the loop.
    std::vector<std::uint8_t> bytes(c.bytes, 0x7F);
    ASSERT_TRUE(c.color ? fake_->pushColorFrame(bytes) : fake_->pushDepthFrame(bytes));
    kinect_->update();
    EXPECT_TRUE(logged(c.text));
    EXPECT_FALSE(kinect_->hasNewColorFrame());
    EXPECT_FALSE(kinect_->hasNewDepthFrame());
  }
  Image image;
  ASSERT_TRUE(kinect_->getColorFrame(image));
  EXPECT_EQ(image[0][0], Color(0, 0, 0, 255));
  EXPECT_EQ(kinect_->getDepthBuffer()[0], 0);
  // A frame of the right size after them is taken.
  ASSERT_TRUE(fake_->pushColorFrame(bgrx(640, 480, 1, 2, 3)));
  kinect_->update();
  ASSERT_TRUE(kinect_->getColorFrame(image));
  EXPECT_EQ(image[479][639], Color(3, 2, 1, 255));
}

TEST_F(KinectV1Frames, FailedFetchesKeepTheLastFrame) {
  ASSERT_TRUE(kinect_->start(KinectV1Color80x60));
  ASSERT_TRUE(fake_->pushColorFrame(bgrx(80, 60, 5, 6, 7)));
  kinect_->update();
  Image image;
  ASSERT_TRUE(kinect_->getColorFrame(image));
  const struct {
    const char* call;
    const char16_t* text;
  } cases[] = {{"getNextFrame Color", u"Fail GetNextFrame RGB"},
               {"releaseFrame Color", u"Fail NuiImageStreamReleaseFrame"}};
  for (const auto& c : cases) {
    log_.clear();
    // A frame whose release fails counts as failed too, although it could be fetched: the flag
    // stays down in both cases.
    fake_->failCall(c.call);
    ASSERT_TRUE(fake_->pushColorFrame(bgrx(80, 60, 50, 60, 70)));
    kinect_->update();
    EXPECT_TRUE(logged(c.text));
    EXPECT_FALSE(kinect_->hasNewColorFrame());
    fake_->failCall(c.call, false);
    kinect_->update(); // drains the queued frame
    // Clears the flag that the drained frame may have raised, before the next case looks at it.
    kinect_->getColorFrame(image);
  }
}

// Frames into dynamic textures on the recording GPU fake, read back each frame.
TEST_F(KinectV1Frames, FramesFillATextureOfTheirOwnSizeOnly) {
  testing::TextureShaderFixture graphics{testing::TextureShaderFixture::Backend::Fake};
  ASSERT_TRUE(graphics.textures().init(*graphics.device, nullptr));
  // Copies out all bytes, rows with their pitch. The checks use only the first pixel, which lies
  // at offsets 0 to 3 whatever the pitch.
  auto texels = [&](const Texture& t) {
    const gpu::FakeTexels f = gpu::ReadFakeTexture(graphics.textures().getData(t.id())->texture, 0);
    return std::vector<uint8>(f.data, f.data + f.rowPitch * f.height);
  };
  ASSERT_TRUE(kinect_->start(KinectV1Color80x60 | KinectV1Depth80x60 | KinectV1BodyIndex));
  // An empty texture takes the size of the stream; one that already has another size is refused.
  DynamicTexture color, depthTexture, players;
  DynamicTexture wrong(16, 16);
  for (std::uint8_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(fake_->pushColorFrame(bgrx(80, 60, n, 2 * n, 3 * n)));
    // For n = 2 this packs 200 << 3 | 2 = 1602. The depth callback turns 200 mm into red 2, the
    // index callback puts player 2 into green.
    ASSERT_TRUE(fake_->pushDepthFrame(depth(80, 60, static_cast<std::uint16_t>((100 * n) << 3 | n))));
    kinect_->update();
    EXPECT_FALSE(kinect_->getColorFrame(wrong));
    EXPECT_TRUE(kinect_->hasNewColorFrame()) << "a refused texture leaves the frame new";
    ASSERT_TRUE(kinect_->getColorFrame(color));
    EXPECT_FALSE(kinect_->hasNewColorFrame());
    ASSERT_EQ(color.size(), Size(80, 60));
    auto t = texels(color);
    EXPECT_EQ(std::vector<uint8>(t.begin(), t.begin() + 4), (std::vector<uint8>{uint8(3 * n), uint8(2 * n), n, 255}));

    auto byDepth = [](uint16 mm) { return Color(static_cast<uint8>(mm / 100), 0, 0, 255); };
    EXPECT_FALSE(kinect_->getDepthFrame(wrong, byDepth));
    EXPECT_TRUE(kinect_->hasNewDepthFrame());
    ASSERT_TRUE(kinect_->getDepthFrame(depthTexture, byDepth));
    EXPECT_FALSE(kinect_->hasNewDepthFrame());
    EXPECT_EQ(texels(depthTexture)[0], n);

    auto byPlayer = [](uint8 p) { return Color(0, p, 0, 255); };
    EXPECT_FALSE(kinect_->getBodyIndexFrame(wrong, byPlayer));
    ASSERT_TRUE(kinect_->getBodyIndexFrame(players, byPlayer));
    EXPECT_FALSE(kinect_->hasNewBodyIndexFrame());
    EXPECT_EQ(texels(players)[1], n);
  }
}

TEST(KinectV1Projection, SkeletonPointsProjectAtEachDepthResolution) {
  // At 320 x 240 the expected points fit 160 + 285.63 * x / z and 120 - 285.63 * y / z: (0.5,
  // 0.25, 2) gives 160 + 71.4075 = 231.4075 and 120 - 35.70375 = 84.29625. At 80 x 60 both are a
  // quarter of that, at 640 x 480 double. y is subtracted because image rows grow downwards.
  const struct {
    int32 w, h;
    Vec3 p;
    Vec2 expected;
  } cases[] = {
      {80, 60, {0.5, 0.25, 2.0}, {57.851875, 21.0740625}},
      {320, 240, {0.5, 0.25, 2.0}, {231.4075, 84.29625}},
      {640, 480, {0.5, 0.25, 2.0}, {462.815, 168.5925}},
      {0, 0, {0.5, 0.25, 2.0}, {462.815, 168.5925}},    // anything else is 640 x 480
      {320, 240, {-1.0, -1.0, 1.0}, {-125.63, 405.63}}, // off the image is not clipped
      {320, 240, {0.5, 0.5, 1e-8}, {0.0, 0.0}},         // below 2^-23
      {320, 240, {0.5, 0.5, -1.0}, {0.0, 0.0}},
  };
  for (const auto& c : cases) {
    const Vec2 v = KinectV1SkeletonToDepth(c.p, c.w, c.h);
    EXPECT_NEAR(v.x, c.expected.x, 1e-3) << c.w << " z " << c.p.z;
    EXPECT_NEAR(v.y, c.expected.y, 1e-3) << c.w << " z " << c.p.z;
  }
}

// Skeleton frames scripted frame by frame.
class KinectV1Skeletons : public KinectV1Frames {
protected:
  // The base has to build the component first. Depth is started along with bodies because bodies
  // alone are refused.
  void SetUp() override {
    KinectV1Frames::SetUp();
    ASSERT_TRUE(kinect_->start(KinectV1Depth320x240 | KinectV1Bodies));
  }
  // The default state 2 is a tracked person. A record with state 1 can also be chosen, one with 0
  // cannot.
  struct Person {
    uint32 id;
    float z;
    int32 state = 2;
  };
  // Scripts one frame and fetches it at once, so ids() afterwards shows its outcome. The index is
  // not checked: people must not outnumber the skeleton records. Joint j lies at x = 0.01 * j with
  // state j % 4, so joints can be told apart.
  void frame(std::initializer_list<Person> people) {
    k1::SkeletonFrame f;
    std::size_t i = 0;
    for (const Person& p : people) {
      k1::SkeletonData& s = f.skeletons[i++];
      s.trackingState = p.state;
      s.trackingId = p.id;
      s.position = {0.1f, 0.2f, p.z, 1.0f};
      for (std::size_t j = 0; j < k1::JointCount; ++j) {
        s.joints[j] = {0.01f * j, 0.0f, p.z, 1.0f};
        s.jointStates[j] = static_cast<int32>(j % 4); // 3 is no state of the runtime
      }
    }
    fake_->pushSkeletonFrame(f);
    kinect_->update();
  }
  // 0 stands for an empty slot, so scripted people need ids above 0.
  std::pair<uint32, uint32> ids() {
    Optional<KinectV1Body> b[2];
    EXPECT_TRUE(kinect_->getBodies(b));
    return {b[0] ? b[0]->trackingId : 0u, b[1] ? b[1]->trackingId : 0u};
  }
};

// In the default mode the choice is made afresh each frame, nearest first: in the second frame
// person 1 comes in to 1.0 m and pushes out 3. As for the wrap at 9 m, 9000 shifted left by three
// is 72000, which 16 bits cut to 6464, that is 808 mm.
TEST_F(KinectV1Skeletons, NearestTwoAreChosenEachFrameAndNothingPastFourMetres) {
  const struct {
    std::vector<Person> people;
    std::pair<uint32, uint32> expected;
  } frames[] = {
      {{{1, 3.0f}, {2, 1.5f}, {3, 2.0f}}, {2, 3}},
      {{{1, 1.0f}, {2, 1.5f}, {3, 2.0f}}, {1, 2}},
      {{{1, 4.5f}, {2, 3.9f}}, {2, 0}},
      {{{1, 4.002f}, {2, 9.0f}}, {0, 0}},     // 9 m would wrap to a near depth in 16 bits
      {{{4, 2.0f, 1}, {5, 1.0f, 0}}, {4, 0}}, // a record not tracked is never chosen
  };
  for (const auto& f : frames) {
    k1::SkeletonFrame s;
    for (std::size_t i = 0; i < f.people.size(); ++i) {
      s.skeletons[i].trackingState = f.people[i].state;
      s.skeletons[i].trackingId = f.people[i].id;
      s.skeletons[i].position.z = f.people[i].z;
    }
    fake_->pushSkeletonFrame(s);
    kinect_->update();
    EXPECT_EQ(ids(), f.expected);
    // The choice also goes back to the runtime, with 0 for an unused slot.
    EXPECT_EQ(fake_->trackedIds(), (std::array<uint32, 2>{f.expected.first, f.expected.second}));
  }
}

TEST_F(KinectV1Skeletons, StickyTwoKeepTheirIdsAndReplaceALostOne) {
  // Mode 3 fills the slots in record order, so 7 at 3 m comes before 8 at 1 m, and then keeps them
  // by id. A person stays in the same slot even when the one before it empties.
  kinect_->setTrackingMode(3);
  frame({{7, 3.0f}, {8, 1.0f}});
  EXPECT_EQ(ids(), std::make_pair(7u, 8u));
  frame({{9, 0.5f}, {8, 1.0f}, {7, 3.0f}}); // a nearer newcomer does not displace them
  EXPECT_EQ(ids(), std::make_pair(7u, 8u));
  frame({{9, 0.5f}, {8, 1.0f}}); // 7 is lost: 9 takes its place
  EXPECT_EQ(ids(), std::make_pair(9u, 8u));
  frame({{8, 1.0f}});
  EXPECT_EQ(ids(), std::make_pair(0u, 8u));
}

TEST_F(KinectV1Skeletons, ModesZeroAndTwoTrackOneBody) {
  // Mode 0 takes the nearest, 4. Mode 2 takes the first record, 3, even though 4 was tracked the
  // frame before.
  for (int32 mode : {0, 2}) {
    kinect_->setTrackingMode(mode);
    frame({{3, 2.0f}, {4, 1.0f}});
    EXPECT_EQ(ids(), std::make_pair(mode == 0 ? 4u : 3u, 0u)) << mode;
    EXPECT_EQ(fake_->trackedIds()[1], 0u);
  }
}

TEST_F(KinectV1Skeletons, AFrameWithoutANewSkeletonFrameGivesTwoEmptySlots) {
  frame({{1, 2.0f}, {2, 1.0f}});
  Optional<KinectV1Body> b[2];
  ASSERT_TRUE(kinect_->getBodies(b));
  ASSERT_TRUE(b[0] && b[1]);
  EXPECT_EQ(b[0]->trackingId, 2u);
  EXPECT_EQ(b[0]->position, Vec3(0.1f, 0.2f, 1.0f));
  const Vec2 expected = KinectV1SkeletonToDepth(b[0]->position, 320, 240);
  EXPECT_EQ(b[0]->depthPos, expected);
  // States 5 % 4 = 1 and 6 % 4 = 2 pass through; joint 7 has 3, which is read as 0.
  EXPECT_EQ(b[0]->joints[5].state, 1);
  EXPECT_EQ(b[0]->joints[6].state, 2);
  EXPECT_EQ(b[0]->joints[7].state, 0);
  EXPECT_NEAR(b[0]->joints[5].position.x, 0.05, 1e-6);
  EXPECT_EQ(b[0]->joints[5].depthPos, KinectV1SkeletonToDepth(b[0]->joints[5].position, 320, 240));

  // Bodies do not outlast their frame: an update() without a new one empties both slots.
  kinect_->update(); // no skeleton frame waits
  ASSERT_TRUE(kinect_->getBodies(b));
  EXPECT_FALSE(b[0] || b[1]);
  frame({{1, 2.0f, 0}}); // only untracked records: the update ends early
  ASSERT_TRUE(kinect_->getBodies(b));
  EXPECT_FALSE(b[0] || b[1]);
}

// The body flag follows the depth stream: no skeleton frame is queued here, yet the flag goes up,
// and getBodies() clears it.
TEST_F(KinectV1Skeletons, ADepthFrameRaisesTheBodyFlag) {
  EXPECT_FALSE(kinect_->hasNewBodyFrame());
  ASSERT_TRUE(fake_->pushDepthFrame(depth(320, 240, 8000)));
  kinect_->update();
  EXPECT_TRUE(kinect_->hasNewBodyFrame());
  Optional<KinectV1Body> b[2];
  kinect_->getBodies(b);
  EXPECT_FALSE(kinect_->hasNewBodyFrame());
}

// The skeleton frame arrives, but when smoothing fails its bodies are not handed out.
TEST_F(KinectV1Skeletons, FailedSmoothingLeavesNoBodies) {
  fake_->failCall("transformSmooth");
  frame({{1, 2.0f}});
  EXPECT_EQ(ids(), std::make_pair(0u, 0u));
}

} // namespace
} // namespace tlv
