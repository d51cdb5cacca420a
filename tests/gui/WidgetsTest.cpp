// Texts and buttons in a GUI window, frame after frame under scripted mouse input: their sizes,
// where their texts go, and the button's press, highlight and push.
#include <gtest/gtest.h>

#include "GUIFixture.hpp"
#include "gui/GUI.hpp"

namespace tlv::test {
namespace {

class WidgetFrames : public ::testing::Test {
protected:
  void SetUp() override {
    FakeFonts::faces.clear();
    FakeFonts::faces[u"M+ 1p medium"] = {20, 20, 10};
    FakeFonts::faces[u"Label"] = {22, 20, 10};
    env_ = std::make_unique<OverlayFrames>();
    ASSERT_TRUE(env_->ready);
  }
  void TearDown() override {
    env_.reset();
    FakeFonts::faces.clear();
  }
  void frame(const std::function<void(OverlayFrames::Snapshot&)>& edit = {}) { env_->frame(edit); }
  static auto mouse(int32 x, int32 y, bool down) { return OverlayFrames::mouse(x, y, down); }
  static const FakeFonts::Drawn* drawnText(const String& text) {
    for (const auto& d : FakeFonts::drawn)
      if (d.text == text) return &d;
    return nullptr;
  }

  std::unique_ptr<OverlayFrames> env_;
};

TEST_F(WidgetFrames, AButtonMeasuresItsFaceFromTheFontAndTheLabel) {
  WidgetStyle style;
  style.font = Font(11, u"Label");
  // "ABCDEF" is 60 x 20 in a font 22 high: the face is int(55 + 60) x int(24), the paddings add 10.
  auto button = std::make_shared<GUIButton>(u"ABCDEF", true, style);
  EXPECT_EQ(button->getSize(), (Size{125, 34}));
  style.width = 40;
  EXPECT_EQ(GUIButton(u"ABCDEF", true, style).getSize(), (Size{50, 34}));

  // The face (the hover area) lies inside the paddings: (15, 15) to (129, 38).
  GUI gui{GUIStyle()};
  gui.add(button);
  const struct {
    int32 x, y;
    bool over;
  } probes[] = {{15, 15, true}, {129, 38, true}, {14, 20, false}, {130, 20, false}, {20, 39, false}, {20, 14, false}};
  for (const auto& p : probes) {
    frame(mouse(p.x, p.y, false));
    EXPECT_EQ(button->mouseOver(), p.over) << p.x << "," << p.y;
  }
  // The label in the middle of the face, in black.
  const FakeFonts::Drawn* label = drawnText(u"ABCDEF");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->pos, (Vec2{15 + 27, 15 + 2}));
  EXPECT_EQ(label->color, Color(0, 0, 0, 255));
}

TEST_F(WidgetFrames, ATextIsAlignedInsideItsContentBox) {
  // "ABCDE" is 50 wide in a box of 200.
  const struct {
    Optional<int32> align;
    double dx;
  } cases[] = {{none, 0}, {0, 0}, {1, 150}, {2, 75}};
  for (const auto& c : cases) {
    WidgetStyle style;
    style.width = 200;
    style.textAlign = c.align;
    style.color = Color(1, 2, 3);
    GUI gui{GUIStyle()};
    gui.setPos({100, 50});
    auto text = std::make_shared<GUIText>(u"ABCDE", style);
    gui.add(text);
    EXPECT_EQ(text->getSize(), (Size{210, 30}));
    frame();
    const FakeFonts::Drawn* drawn = drawnText(u"ABCDE");
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->pos, (Vec2{100 + 10 + 5 + c.dx, 50 + 10 + 5}));
    EXPECT_EQ(drawn->color, Color(1, 2, 3));
  }
}

TEST_F(WidgetFrames, ANegativeMarginCountsAsZero) {
  WidgetStyle negative;
  negative.margin = {-5, -7, -3, -9};
  WidgetStyle zero;
  EXPECT_EQ(GUIButton(u"OK", true, negative).getSize(), GUIButton(u"OK", true, zero).getSize());
  EXPECT_EQ(GUIText(u"OK", negative).getSize(), GUIText(u"OK", zero).getSize());
  WidgetStyle positive;
  positive.margin = {1, 2, 3, 4};
  EXPECT_EQ(GUIText(u"OK", positive).getSize(), (Size{20 + 10 + 6, 20 + 10 + 4}));

  // Drawn where a margin of 0 would put it.
  GUI gui{GUIStyle()};
  gui.add(std::make_shared<GUIText>(u"OK", negative));
  frame();
  ASSERT_NE(drawnText(u"OK"), nullptr);
  EXPECT_EQ(drawnText(u"OK")->pos, (Vec2{15, 15}));
}

// The face of an "OK" button in a window at (0, 0): (15, 15), 70 x 24.
struct ButtonFrame {
  int32 x, y;
  bool down;
  bool mouseOver, pressed, pushed;
  double highlight;
};

void play(const std::function<void(const std::function<void(OverlayFrames::Snapshot&)>&)>& frame,
          const GUIButton& button, std::initializer_list<ButtonFrame> frames) {
  int n = 0;
  for (const ButtonFrame& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(++n));
    frame(OverlayFrames::mouse(f.x, f.y, f.down));
    EXPECT_EQ(button.mouseOver(), f.mouseOver);
    EXPECT_EQ(button.pressed(), f.pressed);
    EXPECT_EQ(button.pushed(), f.pushed);
    EXPECT_NEAR(button.highlight(), f.highlight, 1e-9);
  }
}

TEST_F(WidgetFrames, PressAndReleaseOnTheFacePushesInTheReleaseFrameOnly) {
  GUI gui{GUIStyle()};
  auto button = std::make_shared<GUIButton>(u"OK");
  gui.add(u"ok", button);
  const auto f = [this](const auto& edit) { frame(edit); };
  play(f, *button,
       {
           {200, 200, false, false, false, false, 0.0},
           {30, 20, false, true, false, false, 0.04}, // hovering climbs to 0.2
           {30, 20, false, true, false, false, 0.08},
           {30, 20, true, true, true, false, 0.33}, // pressed: a quarter a frame
           {40, 25, true, true, true, false, 0.58},
           {40, 25, true, true, true, false, 0.83},
           {40, 25, true, true, true, false, 1.0},
           {40, 25, false, true, false, true, 0.2}, // released over the face
           {40, 25, false, true, false, false, 0.2},
           {300, 300, false, false, false, false, 0.12}, // idle: -0.08 a frame
           {300, 300, false, false, false, false, 0.04},
           {300, 300, false, false, false, false, 0.0},
       });
}

TEST_F(WidgetFrames, PressDragOffAndReleaseNeverPushes) {
  GUI gui{GUIStyle()};
  auto button = std::make_shared<GUIButton>(u"OK");
  gui.add(button);
  const auto f = [this](const auto& edit) { frame(edit); };
  play(f, *button,
       {
           {30, 20, true, true, true, false, 0.25},
           {30, 20, true, true, true, false, 0.5},
           {30, 20, true, true, true, false, 0.75},
           {200, 200, true, false, true, false, 0.65}, // held off the face: -0.1 a frame
           {200, 200, true, false, true, false, 0.55},
           {200, 200, true, false, true, false, 0.45},
           {200, 200, true, false, true, false, 0.4}, // no lower than 0.4
           {200, 200, true, false, true, false, 0.4},
           {200, 200, false, false, false, false, 0.32}, // released off it
           {200, 200, false, false, false, false, 0.24},
       });
  // Back over the face while still held, after a press made off it: not pressed, not pushed.
  play(f, *button,
       {
           {300, 300, true, false, false, false, 0.16},
           {30, 20, true, true, false, false, 0.2},
           {30, 20, false, true, false, false, 0.2},
       });
  // Pressed off the face below 0.4: jumps up to 0.4.
  GUI other{GUIStyle()};
  other.setPos({0, 100});
  auto second = std::make_shared<GUIButton>(u"OK");
  other.add(second);
  play(f, *second,
       {
           {30, 120, true, true, true, false, 0.25},
           {200, 300, true, false, true, false, 0.4},
       });
}

TEST_F(WidgetFrames, ADisabledButtonIgnoresTheMouseUntilItsReferenceEnablesIt) {
  GUI gui{GUIStyle()};
  auto button = std::make_shared<GUIButton>(u"OK", false);
  gui.add(u"ok", button);
  const auto f = [this](const auto& edit) { frame(edit); };
  play(f, *button,
       {
           {30, 20, false, false, false, false, 0.0},
           {30, 20, true, false, false, false, 0.0},
           {30, 20, false, false, false, false, 0.0},
       });
  // Drawn white with a grey label.
  ASSERT_NE(drawnText(u"OK"), nullptr);
  EXPECT_EQ(drawnText(u"OK")->color, Color(216, 216, 216, 255));

  button->enabled() = true;
  play(f, *button,
       {
           {30, 20, true, true, true, false, 0.25},
           {30, 20, false, true, false, true, 0.2},
       });
  ASSERT_NE(drawnText(u"OK"), nullptr);
  EXPECT_EQ(drawnText(u"OK")->color, Color(0, 0, 0, 255));

  // A disabled window: the button may go down but is never pushed nor lit.
  gui.style().enabled = false;
  play(f, *button,
       {
           {30, 20, true, false, true, false, 0.0},
           {30, 20, true, false, false, false, 0.0},
           {30, 20, false, false, false, false, 0.0},
       });
}

TEST_F(WidgetFrames, TheTypedLookupFindsTheFirstButtonOfTheNameAndAMissingOneIsNeverPushed) {
  GUI gui{GUIStyle()};
  gui.add(u"ok", std::make_shared<GUIText>(u"a text named ok"));
  auto first = std::make_shared<GUIButton>(u"OK");
  gui.add(u"ok", first);
  gui.add(u"ok", std::make_shared<GUIButton>(u"Later"));
  gui.addln(u"cancel", std::make_shared<GUIButton>(u"No"));

  EXPECT_EQ(gui.widget(u"Text", u"ok")->getType(), u"Text");
  EXPECT_EQ(gui.widget(u"Button", u"OK"), nullptr); // names are case-sensitive
  EXPECT_EQ(gui.widget(u"NewLine", u"")->getType(), u"NewLine");
  const WidgetHandle<GUIButton> ok = gui.widget<GUIButton>(u"ok");
  EXPECT_EQ(&*ok, first.get());
  const WidgetHandle<GUIButton> missing = gui.widget<GUIButton>(u"missing");
  const WidgetHandle<GUIButton> onNull = GUI().widget<GUIButton>(u"ok");

  // The first button sits right of the text: "a text named ok" is 150 wide, so its face is at x 175.
  int pushedFrames = 0;
  const struct {
    int32 x;
    bool down;
  } frames[] = {{200, false}, {200, true}, {200, true}, {200, false}, {200, false}, {200, false}};
  for (const auto& f : frames) {
    frame(mouse(f.x, 20, f.down));
    pushedFrames += ok.pushed();
    EXPECT_FALSE(missing.pushed());
    EXPECT_FALSE(onNull.pushed());
  }
  EXPECT_EQ(pushedFrames, 1);
}

} // namespace
} // namespace tlv::test
