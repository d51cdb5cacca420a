// The debug-text overlay over several frames: the console's wrapping and its cap, the rows a
// frame shows, the placed texts with their shadows, and the font made only once needed.
#include <gtest/gtest.h>

#include "GUIFixture.hpp"
#include "core/TextConversion.hpp"

namespace tlv::test {
namespace {

// Drives the overlay through an engine that is rebuilt for a chosen client size, then reads back
// either the console's stored lines or the text draws recorded by the font fake. The line limit
// and the row count follow from the client size and the font height, so a test sets the face's
// metrics before the engine is made and fills the console again after a rebuild. Text handed to
// the overlay reaches the draw record only once a frame is run.
class OverlayFramesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FakeFonts::faces.clear();
    FakeFonts::faces[u"Meiryo"] = {45, 45, 8};
    ASSERT_NO_FATAL_FAILURE(start({800, 600}));
  }
  void TearDown() override {
    env_.reset();
    FakeFonts::faces.clear();
  }
  // The old engine is torn down before the next is built; assigning the new one directly would
  // construct it while the old one still exists.
  void start(Size client) {
    env_.reset();
    env_ = std::make_unique<OverlayFrames>(OverlayFrames::Backend::Fake, client);
    ASSERT_TRUE(env_->ready);
  }
  CApplicationUtility& overlay() { return env_->overlay(); }
  // Copies the finished lines only; the one still being written is read through currentLine().
  static std::vector<String> lines(const CApplicationUtility& o) { return {o.lines().begin(), o.lines().end()}; }

  std::unique_ptr<OverlayFrames> env_;
};

TEST_F(OverlayFramesTest, PrintedTextWrapsAtTheWidthOverSixteen) {
  // count = full * limit + rest. At 800 the limit is 800 / 16 = 50, so 120 units give two full
  // lines and 20 left over; 815 / 16 rounds down to 50, and 100 / 16 = 6 is raised to 10.
  const struct {
    int32 width;
    std::size_t count;
    std::size_t full, limit, rest;
  } cases[] = {
      {800, 120, 2, 50, 20},
      {100, 25, 2, 10, 5}, // at least 10
      {50, 25, 2, 10, 5},
      {815, 51, 1, 50, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_NO_FATAL_FAILURE(start({c.width, 600}));
    overlay().print(String(c.count, u'x'));
    ASSERT_EQ(overlay().lines().size(), c.full);
    for (const String& line : overlay().lines()) EXPECT_EQ(line.size(), c.limit);
    EXPECT_EQ(overlay().currentLine().size(), c.rest);
  }
}

TEST_F(OverlayFramesTest, LineFeedsFinishLinesAndALineFromAWiderWindowEndsAtTheNextUnit) {
  // The 50th unit already finishes the line, so the line feed after it finishes an empty one.
  overlay().print(String(50, u'a') + u"\n");
  EXPECT_EQ(lines(overlay()), (std::vector<String>{String(50, u'a'), u""}));
  overlay().clearPrint();
  overlay().print(u"one\n\ntwo");
  EXPECT_EQ(lines(overlay()), (std::vector<String>{u"one", u""}));
  EXPECT_EQ(overlay().currentLine(), u"two");
  // 40 units left from 800 pixels; at 160 pixels the limit is 10.
  overlay().clearPrint();
  overlay().print(String(40, u'b'));
  ASSERT_TRUE(env_->setClientSize({160, 600}));
  // The 41st unit finishes the line at its whole length; what was written before the resize is not
  // wrapped again at 10.
  overlay().print(u"c");
  EXPECT_EQ(lines(overlay()), (std::vector<String>{String(40, u'b') + u"c"}));
  EXPECT_EQ(overlay().currentLine(), u"");
}

TEST_F(OverlayFramesTest, TheConsoleKeepsTheNewestHundredAndAFrameShowsTheRowsThatFit) {
  for (int i = 0; i < 150; ++i) overlay().print(u"line " + FromUTF8(std::to_string(i)) + u"\n");
  overlay().print(u"current");
  ASSERT_EQ(overlay().lines().size(), 100u);
  // Of the 150 finished lines, 0 to 49 have been dropped; the unfinished "current" does not count
  // towards the cap.
  EXPECT_EQ(overlay().lines().front(), u"line 50");
  EXPECT_EQ(overlay().lines().back(), u"line 149");

  // Line heights 45: (600 - 30) / 45 = 12 rows; 200: 2, so 5; 0: no division, 5.
  const struct {
    int32 lineHeight;
    int rows;
  } cases[] = {{45, 12}, {200, 5}, {0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lineHeight);
    FakeFonts::faces[u"Meiryo"] = {c.lineHeight, c.lineHeight, 8};
    ASSERT_NO_FATAL_FAILURE(start({800, 600}));
    for (int i = 0; i < 150; ++i) overlay().print(u"line " + FromUTF8(std::to_string(i)) + u"\n");
    overlay().print(u"current");
    // Two frames, since console text stays until it is cleared, unlike placed texts.
    for (int f = 0; f < 2; ++f) {
      env_->frame();
      String expected;
      for (int i = 150 - c.rows; i < 150; ++i) expected += u"line " + FromUTF8(std::to_string(i)) + u"\n";
      expected += u"current";
      // The rows are joined into one text that is drawn twice: in black one pixel right and down,
      // then in white over it.
      ASSERT_EQ(FakeFonts::drawn.size(), 2u);
      EXPECT_EQ(FakeFonts::drawn[0].text, expected);
      EXPECT_EQ(FakeFonts::drawn[0].pos, (Vec2{11, 11}));
      EXPECT_EQ(FakeFonts::drawn[0].color, Color(0, 0, 0, 255));
      EXPECT_EQ(FakeFonts::drawn[1].text, expected);
      EXPECT_EQ(FakeFonts::drawn[1].pos, (Vec2{10, 10}));
      EXPECT_EQ(FakeFonts::drawn[1].color, Color(255, 255, 255, 255));
    }
  }
}

TEST_F(OverlayFramesTest, PlacedTextsShowForOneFrameShadowFirst) {
  // "hi" is 16 x 45: centred on a point its corner is 8 left and 22 up.
  overlay().putText(u"hi", {100, 200}, true);
  overlay().putText(u"corner", {0, 0}, false);
  env_->frame();
  const struct {
    const char16_t* text;
    Vec2 pos;
    Color color;
  } expected[] = {
      {u"hi", {93, 179}, Color(0, 0, 0, 255)},
      {u"hi", {92, 178}, Color(255, 255, 255, 255)},
      {u"corner", {1, 1}, Color(0, 0, 0, 255)},
      {u"corner", {0, 0}, Color(255, 255, 255, 255)},
  };
  ASSERT_EQ(FakeFonts::drawn.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(FakeFonts::drawn[i].text, expected[i].text);
    EXPECT_EQ(FakeFonts::drawn[i].pos, expected[i].pos);
    EXPECT_EQ(FakeFonts::drawn[i].color, expected[i].color);
  }
  env_->frame();
  EXPECT_TRUE(FakeFonts::drawn.empty());
}

TEST_F(OverlayFramesTest, TheFontIsMadeOnceWhenThereIsFirstSomethingToDraw) {
  for (int i = 0; i < 3; ++i) env_->frame();
  EXPECT_TRUE(overlay().font().isEmpty());
  EXPECT_TRUE(FakeFonts::drawn.empty());
  EXPECT_EQ(std::count(FakeFonts::created.begin(), FakeFonts::created.end(), u"Meiryo"), 0);

  overlay().putText(u"x", {}, false);
  env_->frame();
  EXPECT_FALSE(overlay().font().isEmpty());
  // Console text uses the font already made for the placed text, and clearing the console does not
  // cause another to be made later.
  overlay().print(u"y");
  env_->frame();
  overlay().clearPrint();
  env_->frame();
  EXPECT_TRUE(FakeFonts::drawn.empty());
  EXPECT_EQ(std::count(FakeFonts::created.begin(), FakeFonts::created.end(), u"Meiryo"), 1);
}

} // namespace
} // namespace tlv::test
