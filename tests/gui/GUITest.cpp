// GUI windows as a program meets them: laid out, dragged, updated and drawn frame after frame
// under scripted mouse input, on the recording GPU fake with fonts of fixed metrics.
#include <gtest/gtest.h>

#include <climits>

#include "GUIFixture.hpp"
#include "app/CProfiler.hpp"
#include "core/TextConversion.hpp"
#include "gui/GUI.hpp"

namespace tlv::test {
namespace {

// A widget of a fixed size that notes where it was updated and drawn.
class Block final : public IWidget {
public:
  Block(Size size, std::vector<std::string>* log = nullptr, std::string name = {})
      : IWidget(WidgetStyle()), size_(size), log_(log), name_(std::move(name)) {}
  static const String& TypeName() {
    static const String name(u"Block");
    return name;
  }
  const String& getType() const override { return TypeName(); }
  Size getSize() const override { return size_; }
  bool newLineBefore() const override { return false; }
  bool newLineAfter() const override { return false; }
  void update(const WidgetState& s) override {
    updatedAt = s.position;
    seen = s;
    if (log_) log_->push_back("update " + name_);
  }
  void draw(const WidgetState& s) const override {
    drawnAt = s.position;
    if (log_) log_->push_back("draw " + name_);
  }

  Point updatedAt{-1, -1};
  mutable Point drawnAt{-1, -1};
  WidgetState seen;

private:
  Size size_;
  std::vector<std::string>* log_;
  std::string name_;
};

class GUIFrames : public ::testing::Test {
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
  void frame(const std::function<void(OverlayFrames::Snapshot&)>& edit = {}) { env_->frame(edit); }
  static auto mouse(int32 x, int32 y, bool down) { return OverlayFrames::mouse(x, y, down); }
  // The 2D draw calls of the last flushed frame.
  static int32 drawCalls() {
    ITalvoProfiler& profiler = *TalvoEngine::GetProfiler();
    profiler.beginFrameCounters();
    return profiler.getPreviousCounters()[2];
  }

  std::unique_ptr<OverlayFrames> env_;
};

TEST_F(GUIFrames, WidgetsFlowInRowsAndALineBreakStartsBelowTheTallest) {
  // The line break is as tall as its font: below 40 the row's height holds, above it the break's.
  for (const int32 breakHeight : {20, 55}) {
    SCOPED_TRACE(breakHeight);
    FakeFonts::faces[u"M+ 1p medium"] = {breakHeight, breakHeight, 10};
    env_.reset();
    env_ = std::make_unique<OverlayFrames>();
    ASSERT_TRUE(env_->ready);
    GUI gui{GUIStyle()};
    gui.setPos({30, 40});
    auto a = std::make_shared<Block>(Size{50, 20});
    auto b = std::make_shared<Block>(Size{30, 40});
    auto c = std::make_shared<Block>(Size{10, 10});
    gui.add(u"a", a);
    gui.addln(u"b", b);
    gui.add(u"c", c);
    const int32 row2 = std::max(40, breakHeight);
    EXPECT_EQ(gui.rect(), (Rect{30, 40, 80 + 20, row2 + 10 + 20}));
    for (int i = 0; i < 2; ++i) {
      frame();
      // Slots: the window's corner plus the paddings plus the entry positions.
      EXPECT_EQ(a->updatedAt, (Point{40, 50}));
      EXPECT_EQ(b->updatedAt, (Point{90, 50}));
      EXPECT_EQ(c->updatedAt, (Point{40, 50 + row2}));
      EXPECT_EQ(c->drawnAt, c->updatedAt);
      EXPECT_EQ(a->seen.contentSize, (Size{80, row2 + 10}));
      EXPECT_TRUE(a->seen.enabled);
    }
  }
}

TEST_F(GUIFrames, ATitledWindowAddsItsPaddingsAndTheTitleBar) {
  const struct {
    int32 fontHeight;
    Optional<int32> width;
    Rect rect;
    Size inner;
  } cases[] = {
      {20, none, {0, 0, 220, 120 + 26}, {200, 100}},
      {15, none, {0, 0, 220, 120 + 19}, {200, 100}}, // int(19.5)
      {20, 150, {0, 0, 150, 120 + 26}, {130, 100}},  // a set width, less the paddings
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fontHeight);
    FakeFonts::faces[u"M+ 1p medium"] = {c.fontHeight, c.fontHeight, 10};
    env_.reset();
    env_.reset();
    env_ = std::make_unique<OverlayFrames>();
    ASSERT_TRUE(env_->ready);
    GUIStyle style;
    style.width = c.width;
    GUI gui(style);
    auto content = std::make_shared<Block>(Size{200, 100});
    gui.add(content);
    gui.setTitle(u"Permission");
    frame();
    EXPECT_EQ(gui.rect(), c.rect);
    EXPECT_EQ(content->seen.contentSize, c.inner);
    EXPECT_EQ(content->updatedAt, (Point{10, c.rect.h - 110}));
  }
}

TEST_F(GUIFrames, DraggingByTheTitleBarStaysOnTheClientAreaAndEndsAtAnyRelease) {
  // 640 x 480 client; the window is 220 x 146 with a title bar 26 high.
  GUI gui{GUIStyle()};
  gui.add(std::make_shared<Block>(Size{200, 100}));
  gui.setTitle(u"T");
  frame();
  ASSERT_EQ(gui.rect(), (Rect{0, 0, 220, 146}));
  frame(mouse(50, 5, true)); // grabbed 50 right of and 5 below the corner
  const struct {
    int32 x, y;
    Point pos;
    const char* what;
  } moves[] = {
      {300, 200, {250, 195}, "follows the cursor"},
      {600, 100, {420, 95}, "right side at the client width"},
      {100, 500, {50, 454}, "title bar's top at the client height less its height"},
      {10, 2, {0, 0}, "never left of or above 0"},
      {120, 45, {70, 40}, "back inside"},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    frame(mouse(m.x, m.y, true));
    EXPECT_EQ(gui.pos(), m.pos);
  }
  // Released far from the bar: the window stays, and later moves leave it.
  frame(mouse(500, 400, false));
  EXPECT_EQ(gui.pos(), (Point{70, 40}));
  frame(mouse(300, 300, false));
  frame(mouse(320, 310, true));
  EXPECT_EQ(gui.pos(), (Point{70, 40}));

  // A window that is not movable ignores a press on its bar.
  gui.style().movable = false;
  frame(mouse(0, 0, false));
  frame(mouse(80, 45, true));
  frame(mouse(200, 200, true));
  EXPECT_EQ(gui.pos(), (Point{70, 40}));
}

TEST_F(GUIFrames, AWindowWithoutWidgetsHasNoAreaDrawsNothingAndCannotBeDragged) {
  GUI gui{GUIStyle()};
  gui.setTitle(u"Empty");
  gui.setPos({100, 100});
  EXPECT_EQ(gui.rect(), (Rect{}));
  frame(mouse(100, 100, true));
  frame(mouse(300, 300, true));
  EXPECT_EQ(gui.pos(), (Point{100, 100}));
  EXPECT_TRUE(OverlayFrames::texts().empty());
  EXPECT_EQ(drawCalls(), 0);
  // With a widget the same window draws its frame and title.
  gui.add(std::make_shared<Block>(Size{100, 10}));
  frame(mouse(300, 300, false));
  EXPECT_EQ(OverlayFrames::texts(), (std::vector<String>{u"Empty"}));
  EXPECT_GT(drawCalls(), 0);
  // Hidden: updated still, drawn no more.
  auto block = std::make_shared<Block>(Size{5, 5});
  gui.add(block);
  gui.style().visible = false;
  frame();
  EXPECT_NE(block->updatedAt, (Point{-1, -1}));
  EXPECT_EQ(block->drawnAt, (Point{-1, -1}));
  EXPECT_EQ(drawCalls(), 0);
}

TEST_F(GUIFrames, ATitleTooWideForTheBarIsCutWithAnEllipsis) {
  // Code units are 10 wide, the bar 26 high; "..." is 30 wide.
  const struct {
    int32 width;
    const char16_t* title;
    const char16_t* shown;
  } cases[] = {
      {100, u"ABC", u"ABC"},           // 30 <= 100 - 26
      {100, u"ABCDEFGH", u"ABCD..."},  // 80 > 74: fits (100 - 30 - 26) / 10 = 4
      {40, u"ABCDEFGH", u"..."},       // nothing fits beside the dots
      {100, u"AB\tC\u0085D", u"ABCD"}, // control characters are dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUTF8(c.title));
    GUIStyle style;
    style.width = c.width;
    GUI gui(style);
    gui.add(std::make_shared<Block>(Size{10, 10}));
    gui.setTitle(c.title);
    frame();
    ASSERT_EQ(FakeFonts::drawn.size(), 1u);
    EXPECT_EQ(FakeFonts::drawn[0].text, c.shown);
    EXPECT_EQ(FakeFonts::drawn[0].color, Color(0, 0, 0, 255));
    // Centred on the bar.
    const double w = std::char_traits<char16_t>::length(c.shown) * 10.0;
    EXPECT_EQ(FakeFonts::drawn[0].pos, (Vec2{c.width / 2 - std::floor(w / 2), 13.0 - 10.0}));
  }
}

TEST_F(GUIFrames, HigherOrdersAreUpdatedAndDrawnLater) {
  std::vector<std::string> log;
  GUIStyle top;
  top.order = INT_MAX;
  GUI high(top);
  high.add(std::make_shared<Block>(Size{10, 10}, &log, "high"));
  GUI low{GUIStyle()};
  low.add(std::make_shared<Block>(Size{10, 10}, &log, "low"));
  for (int i = 0; i < 3; ++i) {
    log.clear();
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"update low", "update high", "draw low", "draw high"}));
  }
  // Orders change with the style from the next frame.
  high.style().order = -1;
  log.clear();
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"update high", "update low", "draw high", "draw low"}));
}

TEST_F(GUIFrames, TheNullGUIStaysEmpty) {
  GUI null;
  EXPECT_TRUE(null.isEmpty());
  auto block = std::make_shared<Block>(Size{10, 10});
  null.add(u"x", block);
  null.setTitle(u"x");
  null.setPos({5, 6});
  frame();
  EXPECT_EQ(null.rect(), (Rect{}));
  EXPECT_EQ(null.title(), u"");
  EXPECT_EQ(null.pos(), (Point{}));
  EXPECT_EQ(null.widget(u"Block", u"x"), nullptr);
  EXPECT_EQ(block->updatedAt, (Point{-1, -1}));

  // A released window becomes the null GUI; the window itself goes with its last copy.
  GUI gui{GUIStyle()};
  GUI copy = gui;
  gui.add(u"b", block);
  EXPECT_FALSE(gui.isEmpty());
  gui.release();
  EXPECT_TRUE(gui.isEmpty());
  EXPECT_EQ(copy.widget(u"Block", u"b"), block);
  copy = GUI();
  block->updatedAt = {-1, -1};
  frame();
  EXPECT_EQ(block->updatedAt, (Point{-1, -1}));
}

TEST_F(GUIFrames, SetCenterPutsTheMiddleOfTheWindowThere) {
  GUI gui{GUIStyle()};
  gui.add(std::make_shared<Block>(Size{81, 41})); // 101 x 61
  gui.setCenter({320, 240});
  EXPECT_EQ(gui.pos(), (Point{270, 210}));
}

} // namespace
} // namespace tlv::test
