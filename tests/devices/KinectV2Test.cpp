/*
 * Drives the Kinect v2 component against a scripted fake runtime. Tests post frames for a source
 * on the fake, call update() and read them through the getters, which clear that source's new
 * flag. The first start() opens the sensor and the readers; a later one only pauses or resumes
 * sources to match its flags. Several tests check one rule from different sides: the last good
 * data stays when a runtime call fails, the sensor is unplugged or a source is disabled.
 */
#include <gtest/gtest.h>

#include "ScopedEnv.hpp"
#include "devices/CKinectV2.hpp"
#include "platform/devices/kinect2/fake/FakeKinectV2.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

namespace k2 = platform::kinect2;

class KinectV2Frames : public ::testing::Test {
protected:
  // The member initialisers have already installed the fake, so the constructor picks it up. The
  // text init() logs stays in log_.
  void SetUp() override {
    kinect_ = std::make_unique<CKinectV2>();
    ASSERT_TRUE(kinect_->init());
  }

  static std::vector<std::uint8_t> rgba(int w, int h, std::uint8_t r) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4, 0);
    for (std::size_t i = 0; i < v.size(); i += 4) v[i] = r, v[i + 3] = 255;
    return v;
  }
  // x tells bodies apart, y grows by 0.1 per joint, z is 2 m. Only the left hand gets a
  // confidence, and 1 counts as high; the right keeps the default, which does not.
  static k2::FakeBody tracked(float x) {
    k2::FakeBody b;
    b.tracked = true;
    for (std::size_t j = 0; j < k2::JointCount; ++j) b.joints[j] = {static_cast<int32>(j), {x, 0.1f * j, 2.0f}, 2};
    b.leftState = 3;
    b.leftConfidence = 1;
    b.rightState = 2;
    b.lean = {0.25f, -0.5f};
    return b;
  }
  // getBodies() clears the new flag, so hasNewBodyFrame() has to be checked before this is called.
  std::vector<bool> slots() {
    Optional<KinectV2Body> b[6];
    EXPECT_TRUE(kinect_->getBodies(b));
    std::vector<bool> v;
    for (auto& s : b) v.push_back(static_cast<bool>(s));
    return v;
  }

  // Destroyed in reverse order: the component goes before the installation and the fake it uses.
  detail::LogRecorder log_;
  k2::FakeKinectV2 runtime_;
  platform::ScopedBackend<k2::Runtime> installed_{runtime_};
  k2::FakeKinectV2* fake_ = &runtime_;
  std::unique_ptr<CKinectV2> kinect_;
};

// With no usable runtime the calls after init() answer false or empty and must not crash. The log
// entries are counted before them, so the count covers init() alone.
TEST(KinectV2Init, TheRealRuntimeIsUnavailableHere) {
  detail::LogRecorder log;
  test::ScopedEnv backend("TLV_KINECT2_BACKEND", nullptr);
  CKinectV2 kinect;
  EXPECT_FALSE(kinect.init());
  EXPECT_TRUE(log.hasText(u"Kinect v2 は使用できません。"));
  EXPECT_EQ(log.entries().size(), 1u);
  EXPECT_FALSE(kinect.isAvailable());
  EXPECT_FALSE(kinect.start(0x3F));
  kinect.update();
  Image image;
  EXPECT_FALSE(kinect.getColorFrame(image));
  EXPECT_FALSE(kinect.setColorEnabled(true));
  EXPECT_FALSE(kinect.isColorEnabled());
  EXPECT_TRUE(kinect.getDepthBuffer().empty());
  EXPECT_FALSE(kinect.getDepthFrame(image, [](uint16) { return Color(); }));
}

// The variable has to be set before the component is constructed; nothing is installed by hand
// here.
TEST(KinectV2Init, TheFakeIsPickedOnlyByName) {
  detail::LogRecorder log;
  test::ScopedEnv backend("TLV_KINECT2_BACKEND", "fake");
  CKinectV2 kinect;
  EXPECT_TRUE(kinect.init());
  EXPECT_TRUE(log.hasText(u"Kinect v2 を使用できます。"));
  EXPECT_TRUE(kinect.isAvailable());
  EXPECT_TRUE(kinect.start(KinectV2Color));
  EXPECT_TRUE(kinect.isColorEnabled());
}

// Two different stops: a library without its entry point fails in loading, while a loaded runtime
// without a sensor still reports that Kinect v2 can be used and fails only when the sensor is
// wanted.
TEST(KinectV2Init, LoadStatesAndAMissingSensorGiveTheirTexts) {
  const struct {
    k2::LoadResult load;
    bool present;
    std::vector<String> texts;
  } cases[] = {
      {k2::LoadResult::NoEntryPoint,
       true,
       {u"Kinect v2: GetDefaultKinectSensor のロードに失敗しました。", u"Kinect v2 は使用できません。"}},
      {k2::LoadResult::Loaded, false, {u"Kinect v2 を使用できます。", u"Kinect v2 センサーを使用できません。"}},
  };
  for (const auto& c : cases) {
    detail::LogRecorder log;
    k2::FakeKinectV2 runtime;
    runtime.setLoadResult(c.load);
    runtime.setSensorPresent(c.present);
    const platform::ScopedBackend<k2::Runtime> installed(runtime);
    CKinectV2 kinect;
    kinect.init();
    EXPECT_FALSE(kinect.isAvailable());
    EXPECT_FALSE(kinect.start(0x01));
    // Read after start(), so the list covers all three calls in their order.
    std::vector<String> texts;
    for (const auto& e : log.entries()) texts.push_back(e.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(KinectV2Frames, AFailedOpenIsLoggedAndNothingStarts) {
  // The sensor is opened by start(), not by init(), so the failure can still be set here.
  fake_->failCall("open");
  EXPECT_FALSE(kinect_->start(0x01));
  EXPECT_TRUE(log_.hasText(u"IKinectSensor::Open() に失敗しました。"));
  EXPECT_FALSE(kinect_->isColorEnabled());
}

// The first start opens every reader, asked for or not, and then pauses those not asked for. The
// second acts only on differences: Color off, Depth and Audio on. Bodies are in both sets, so no
// call is made for them.
TEST_F(KinectV2Frames, ASecondStartPausesAndResumesWithoutReopening) {
  ASSERT_TRUE(kinect_->start(KinectV2Color | KinectV2Bodies));
  EXPECT_TRUE(log_.hasText(u"Kinect v2 センサーを使用できます。"));
  const std::vector<std::string> opened = {"getDefaultSensor",      "open",
                                           "openReader Color",      "openReader Depth",
                                           "openReader BodyIndex",  "coordinateMapper",
                                           "openReader Body",       "openReader Infrared",
                                           "openReader Audio",      "setPaused Depth 1",
                                           "setPaused BodyIndex 1", "setPaused Infrared 1",
                                           "setPaused Audio 1"};
  EXPECT_EQ(fake_->calls(), opened);
  fake_->clearCalls();

  ASSERT_TRUE(kinect_->start(KinectV2Depth | KinectV2Bodies | KinectV2Audio));
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"setPaused Color 1", "setPaused Depth 0", "setPaused Audio 0"}));
  EXPECT_FALSE(kinect_->isColorEnabled());
  EXPECT_TRUE(kinect_->isDepthEnabled());
  EXPECT_TRUE(kinect_->isBodyEnabled());
  EXPECT_TRUE(kinect_->isAudioEnabled());
  EXPECT_TRUE(fake_->paused(k2::Source::Color));
  EXPECT_FALSE(fake_->paused(k2::Source::Depth));

  // A paused source's frames are not read; a refused pause leaves the flag as it was.
  fake_->postColor(4, 2, rgba(4, 2, 9));
  kinect_->update();
  EXPECT_FALSE(kinect_->hasNewColorFrame());
  // This failure stays on to the end of the test, so setDepthEnabled(true) below can only succeed
  // by not calling the runtime.
  fake_->failCall("Depth.setPaused");
  EXPECT_FALSE(kinect_->setDepthEnabled(false));
  EXPECT_TRUE(kinect_->isDepthEnabled());
  EXPECT_TRUE(kinect_->setDepthEnabled(true)); // already so: no call
}

TEST_F(KinectV2Frames, FramesOfEverySourceArriveOverSeveralUpdates) {
  ASSERT_TRUE(kinect_->start(0x3F));
  // Colour, depth and infrared differ in size, so an image sized from the wrong source would show.
  // The values grow with n, so a stale frame would show too.
  for (std::uint8_t n = 1; n <= 3; ++n) {
    fake_->postColor(8, 4, rgba(8, 4, n));
    fake_->postDepth(4, 2, std::vector<std::uint16_t>(8, 1000 * n));
    fake_->postBodyIndex(4, 2, std::vector<std::uint8_t>(8, n));
    fake_->postInfrared(2, 2, std::vector<std::uint16_t>(4, 300 * n));
    fake_->postBeam(0.5f * n, 0.25f);
    kinect_->update();
    EXPECT_TRUE(kinect_->hasNewColorFrame());
    EXPECT_TRUE(kinect_->hasNewDepthFrame());
    EXPECT_TRUE(kinect_->hasNewBodyIndexFrame());
    EXPECT_TRUE(kinect_->hasNewInfraredFrame());
    EXPECT_TRUE(kinect_->hasNewAudioBeam());
    Image image;
    ASSERT_TRUE(kinect_->getColorFrame(image));
    ASSERT_EQ(image.size(), Size(8, 4));
    EXPECT_EQ(image[3][7], Color(n, 0, 0, 255));
    std::vector<uint16> depths;
    ASSERT_TRUE(kinect_->getDepthFrame(image, [&](uint16 v) {
      depths.push_back(v);
      return Color();
    }));
    EXPECT_EQ(depths, std::vector<uint16>(8, 1000 * n)); // unshifted
    EXPECT_EQ(image.size(), Size(4, 2));
    ASSERT_TRUE(kinect_->getBodyIndexFrame(image, [&](uint8 v) { return Color(v, v, v, 255); }));
    ASSERT_EQ(image.size(), Size(4, 2));
    EXPECT_EQ(image[1][3], Color(n, n, n, 255));
    ASSERT_TRUE(
        kinect_->getInfraredFrame(image, [&](uint16 v) { return Color(static_cast<uint8>(v / 100), 0, 0, 255); }));
    ASSERT_EQ(image.size(), Size(2, 2));
    // The callback divides 300 * n by 100.
    EXPECT_EQ(image[0][0].r, 3 * n);
    KinectV2AudioBeam beam;
    ASSERT_TRUE(kinect_->getAudioBeam(beam));
    // 0.5f * n and 0.25f are exact in binary, so widening them to double changes nothing.
    EXPECT_DOUBLE_EQ(beam.angle, 0.5 * n);
    EXPECT_DOUBLE_EQ(beam.confidence, 0.25);
    EXPECT_FALSE(kinect_->hasNewColorFrame() || kinect_->hasNewDepthFrame() || kinect_->hasNewBodyIndexFrame() ||
                 kinect_->hasNewInfraredFrame() || kinect_->hasNewAudioBeam());
  }
}

TEST_F(KinectV2Frames, WhileUnpluggedTheUpdateDoesNothingAndTheLastFramesStay) {
  ASSERT_TRUE(kinect_->start(KinectV2Color | KinectV2Depth));
  fake_->postColor(2, 2, rgba(2, 2, 40));
  fake_->postDepth(2, 2, {1, 2, 3, 4});
  kinect_->update();
  Image image;
  ASSERT_TRUE(kinect_->getColorFrame(image));
  fake_->setAvailable(false);
  EXPECT_FALSE(kinect_->isAvailable());
  // Posted while unplugged: it waits in the fake and is read only after the sensor is back.
  fake_->postColor(2, 2, rgba(2, 2, 99));
  // Several updates, so a frame held back just once would be caught.
  for (int i = 0; i < 3; ++i) kinect_->update();
  EXPECT_FALSE(kinect_->hasNewColorFrame());
  ASSERT_TRUE(kinect_->getColorFrame(image));
  EXPECT_EQ(image[0][0].r, 40);
  EXPECT_EQ(kinect_->getDepthBuffer(), (Array<uint16>{1, 2, 3, 4}));
  fake_->setAvailable(true); // plugged in again: the waiting frame is read
  kinect_->update();
  ASSERT_TRUE(kinect_->getColorFrame(image));
  EXPECT_EQ(image[0][0].r, 99);
}

TEST_F(KinectV2Frames, AFailedRuntimeCallLeavesThatSourcesDataAndFlag) {
  // These first frames are the data that must survive. The getters after the update clear the
  // flags, so a flag seen raised later comes from the failing round.
  ASSERT_TRUE(kinect_->start(0x3F));
  fake_->postColor(2, 1, rgba(2, 1, 7));
  fake_->postDepth(2, 1, {500, 600});
  fake_->postBodyIndex(2, 1, {0, 1});
  fake_->postInfrared(2, 1, {10, 20});
  fake_->postBeam(0.1f, 0.9f);
  fake_->postBodies({tracked(0.0f)});
  kinect_->update();
  Image image;
  kinect_->getColorFrame(image);
  kinect_->getDepthFrame(image, [](uint16) { return Color(); });
  kinect_->getBodyIndexFrame(image, [](uint8) { return Color(); });
  kinect_->getInfraredFrame(image, [](uint16) { return Color(); });
  KinectV2AudioBeam beam;
  kinect_->getAudioBeam(beam);
  Optional<KinectV2Body> bodies[6];
  kinect_->getBodies(bodies);

  const char* failing[] = {"Color.relativeTime",
                           "Color.rawColorImageFormat",
                           "Color.copyConvertedFrameDataToArray",
                           "Depth.depthMinReliableDistance",
                           "Depth.depthMaxReliableDistance",
                           "Depth.copyFrameDataToArray",
                           "BodyIndex.frameDescription",
                           "Infrared.copyFrameDataToArray",
                           "Body.getAndRefreshBodyData",
                           "Audio.openAudioBeamFrame",
                           "Audio.getSubFrame",
                           "Audio.beamAngleConfidence"};
  // In each round one call fails while new frames wait for every source. They differ from the
  // first frames in size or value, so data taken over by mistake shows. Only the source whose call
  // failed is checked.
  for (const char* call : failing) {
    fake_->failCall(call);
    fake_->postColor(4, 4, rgba(4, 4, 70));
    fake_->postDepth(1, 1, {9});
    fake_->postBodyIndex(1, 1, {5});
    fake_->postInfrared(1, 1, {9});
    fake_->postBeam(2.0f, 0.0f);
    fake_->postBodies({});
    kinect_->update();
    fake_->failCall(call, false);
    // The part before the dot names the source: Color.relativeTime gives Color.
    const std::string source = std::string(call).substr(0, std::string(call).find('.'));
    if (source == "Color") {
      EXPECT_FALSE(kinect_->hasNewColorFrame()) << call;
      ASSERT_TRUE(kinect_->getColorFrame(image));
      // Even the size stays at 2 x 1, though the failed frame was 4 x 4.
      ASSERT_EQ(image.size(), Size(2, 1)) << call;
      EXPECT_EQ(image[0][0].r, 7) << call;
    } else if (source == "Depth") {
      EXPECT_FALSE(kinect_->hasNewDepthFrame()) << call;
      EXPECT_EQ(kinect_->getDepthBuffer(), (Array<uint16>{500, 600})) << call;
    } else if (source == "BodyIndex") {
      EXPECT_FALSE(kinect_->hasNewBodyIndexFrame()) << call;
      EXPECT_EQ(kinect_->getBodyIndexBuffer(), (Array<uint8>{0, 1})) << call;
    } else if (source == "Infrared") {
      EXPECT_FALSE(kinect_->hasNewInfraredFrame()) << call;
      EXPECT_EQ(kinect_->getInfraredBuffer(), (Array<uint16>{10, 20})) << call;
    } else if (source == "Body") {
      // The flag is checked first because slots() clears it. The failed round posted no tracked
      // body, so a filled slot 0 is the earlier one.
      EXPECT_FALSE(kinect_->hasNewBodyFrame()) << call;
      EXPECT_EQ(slots(), (std::vector<bool>{true, false, false, false, false, false})) << call;
    } else {
      EXPECT_FALSE(kinect_->hasNewAudioBeam()) << call;
      ASSERT_TRUE(kinect_->getAudioBeam(beam));
      // The angle is a double made from a float; casting it back allows comparing with 0.1f.
      EXPECT_FLOAT_EQ(static_cast<float>(beam.angle), 0.1f) << call;
    }
    // Every source back to the first frames, their flags cleared, for the next case.
    fake_->postColor(2, 1, rgba(2, 1, 7));
    fake_->postDepth(2, 1, {500, 600});
    fake_->postBodyIndex(2, 1, {0, 1});
    fake_->postInfrared(2, 1, {10, 20});
    fake_->postBeam(0.1f, 0.9f);
    fake_->postBodies({tracked(0.0f)});
    kinect_->update();
    kinect_->getColorFrame(image);
    kinect_->getDepthFrame(image, [](uint16) { return Color(); });
    kinect_->getBodyIndexFrame(image, [](uint8) { return Color(); });
    kinect_->getInfraredFrame(image, [](uint16) { return Color(); });
    kinect_->getAudioBeam(beam);
    kinect_->getBodies(bodies);
  }
}

// A width of 9000 and a negative width are both refused, so neither flag goes up. The posted
// frames carry no pixels.
TEST_F(KinectV2Frames, ASizeTheImageCannotHoldIsRefused) {
  ASSERT_TRUE(kinect_->start(KinectV2Color | KinectV2Depth));
  fake_->postColor(9000, 2, {});
  fake_->postDepth(-4, 2, {});
  kinect_->update();
  EXPECT_FALSE(kinect_->hasNewColorFrame());
  EXPECT_FALSE(kinect_->hasNewDepthFrame());
}

// Slot i belongs to body i: bodies 0 and 3 stay in slots 0 and 3, with the gaps kept between them.
TEST_F(KinectV2Frames, BodiesAreMappedAndAnUntrackedBodyLeavesItsSlotEmpty) {
  ASSERT_TRUE(kinect_->start(KinectV2Bodies));
  std::array<k2::FakeBody, 6> people{};
  people[0] = tracked(0.5f);
  people[3] = tracked(-0.25f);
  fake_->postBodies(people);
  kinect_->update();
  EXPECT_TRUE(kinect_->hasNewBodyFrame());
  Optional<KinectV2Body> bodies[6];
  ASSERT_TRUE(kinect_->getBodies(bodies));
  EXPECT_FALSE(kinect_->hasNewBodyFrame());
  EXPECT_EQ(slots(), (std::vector<bool>{true, false, false, true, false, false}));
  // Joint 4 of body 3 is at (-0.25, 0.4, 2). At that distance the colour position fits 500 pixels
  // a metre around (960, 540): 960 - 125 and 540 - 200. Depth fits 100 a metre around (256, 212).
  // y points up in space but down in the image, hence the minus.
  const KinectV2Joint& j = bodies[3]->joints[4];
  EXPECT_NEAR(j.position.x, -0.25, 1e-6);
  EXPECT_NEAR(j.position.y, 0.4, 1e-6);
  EXPECT_EQ(j.state, 2);
  EXPECT_NEAR(j.colorPos.x, 960 - 125, 1e-3);
  EXPECT_NEAR(j.colorPos.y, 540 - 200, 1e-3);
  EXPECT_NEAR(j.depthPos.x, 256 - 25, 1e-3);
  EXPECT_NEAR(j.depthPos.y, 212 - 40, 1e-3);
  EXPECT_EQ(bodies[0]->leftHandState, 3);
  EXPECT_TRUE(bodies[0]->leftHandHighConfidence);
  EXPECT_EQ(bodies[0]->rightHandState, 2);
  EXPECT_FALSE(bodies[0]->rightHandHighConfidence);
  EXPECT_EQ(bodies[0]->lean, Vec2(0.25, -0.5));

  people[3].tracked = false; // stops being tracked
  fake_->postBodies(people);
  kinect_->update();
  EXPECT_EQ(slots(), (std::vector<bool>{true, false, false, false, false, false}));
  // Body 0 is still tracked; losing its joints alone empties its slot.
  fake_->failCall("Body.getJoints"); // tracked, but no joints: no body either
  fake_->postBodies(people);
  kinect_->update();
  EXPECT_EQ(slots(), (std::vector<bool>(6, false)));
}

// Disabling differs from an empty frame: while disabled the slots keep both bodies whatever is
// posted; once enabled again, an empty frame clears them.
TEST_F(KinectV2Frames, WithBodiesDisabledTheLastBodiesStay) {
  ASSERT_TRUE(kinect_->start(KinectV2Bodies));
  fake_->postBodies({tracked(1.0f), tracked(2.0f)});
  kinect_->update();
  ASSERT_TRUE(kinect_->setBodyEnabled(false));
  fake_->postBodies({});
  for (int i = 0; i < 3; ++i) kinect_->update();
  EXPECT_EQ(slots(), (std::vector<bool>{true, true, false, false, false, false}));
  ASSERT_TRUE(kinect_->setBodyEnabled(true));
  fake_->postBodies({});
  kinect_->update();
  EXPECT_EQ(slots(), (std::vector<bool>(6, false)));
}

} // namespace
} // namespace tlv
