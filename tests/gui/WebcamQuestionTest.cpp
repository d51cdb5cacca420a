// The webcam's question as the user meets it: a GUI window with a text and two buttons, answered
// by a click over several frames; "はい" leaves the marker for later runs, "いいえ" nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "GUIFixture.hpp"
#include "core/TextConversion.hpp"
#include "io/TempFolder.hpp"
#include "media/CWebcam.hpp"

namespace tlv::test {
namespace {

// Each test has a webcam ask its question and answers by aiming scripted mouse input at the spot
// where a button's label was drawn. The webcam's update follows each frame of a click, so that it
// can take up the push while the button still reports it. The temporary folder outlives the webcam
// objects, which lets a second one with the same identity stand for the next run.
class WebcamQuestionFrames : public ::testing::Test {
protected:
  void SetUp() override {
    FakeFonts::faces.clear();
    FakeFonts::faces[u"M+ 1p medium"] = {20, 20, 10};
    env_ = std::make_unique<OverlayFrames>();
    ASSERT_TRUE(env_->ready);
  }
  void TearDown() override {
    env_.reset();
    FakeFonts::faces.clear();
  }
  CWebcam webcam() { return CWebcam(WebcamIdentity{u"/opt/game/numori", 1000u, 42u}, folder_.path(), {}); }
  // The pointer leads into the list of recorded draws, so it holds only until a frame changes that
  // list.
  static const FakeFonts::Drawn* drawn(const String& text) {
    for (const auto& d : FakeFonts::drawn)
      if (d.text == text) return &d;
    return nullptr;
  }
  // Moves onto the label, presses and releases, running the webcam's update after each frame.
  void click(CWebcam& cam, const String& label) {
    env_->frame();
    cam.update();
    const auto* text = drawn(label);
    ASSERT_NE(text, nullptr) << "the button's label is not drawn";
    // Taken before the loop, whose frames record new draws. Two pixels in from the label's corner
    // is still on the button's face.
    const int32 x = static_cast<int32>(text->pos.x) + 2, y = static_cast<int32>(text->pos.y) + 2;
    // Hover, press, hold, release and one frame more. The button reports its push in the release
    // frame alone, so the update right after that frame must not be skipped.
    for (const bool down : {false, true, true, false, false}) {
      env_->frame(OverlayFrames::mouse(x, y, down));
      cam.update();
    }
  }

  std::unique_ptr<OverlayFrames> env_;
  TempFolder folder_;
};

TEST_F(WebcamQuestionFrames, TheWindowAsksAndAYesIsKeptForTheNextRun) {
  {
    CWebcam cam = webcam();
    cam.requestPermission();
    ASSERT_TRUE(cam.questionShown());
    env_->frame();
    const auto texts = OverlayFrames::texts();
    for (const String& want : {String(u"カメラの使用"), String(u"はい"), String(u"いいえ")})
      EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << ToUTF8(want);
    click(cam, u"はい");
    ASSERT_TRUE(cam.getPermission().has_value());
    EXPECT_TRUE(*cam.getPermission());
    EXPECT_FALSE(cam.questionShown());
    env_->frame();
    EXPECT_EQ(drawn(u"はい"), nullptr) << "the window is gone once answered";
    EXPECT_TRUE(std::filesystem::exists(folder_.native(ToUTF8(cam.markerName()))));
  }
  // The first webcam was destroyed with the block above; this one shares only its identity and the
  // folder holding the marker.
  CWebcam next = webcam();
  next.requestPermission();
  EXPECT_FALSE(next.questionShown());
  EXPECT_TRUE(next.getPermission().value_or(false));
}

TEST_F(WebcamQuestionFrames, ANoLastsTheRunAndTheQuestionComesBack) {
  CWebcam cam = webcam();
  cam.requestPermission();
  click(cam, u"いいえ");
  ASSERT_TRUE(cam.getPermission().has_value());
  EXPECT_FALSE(*cam.getPermission());
  EXPECT_FALSE(std::filesystem::exists(folder_.native(ToUTF8(cam.markerName()))));
  // Asked again on the same object, which still holds the refusal: unlike a yes, it does not
  // settle later requests.
  cam.requestPermission();
  EXPECT_TRUE(cam.questionShown());
}

} // namespace
} // namespace tlv::test
