// The value types' pointer queries answered by the input component, frame after frame.
#include <gtest/gtest.h>

#include "app/TalvoEngine.hpp"
#include "core/Geometry.hpp"
#include "input/CInput.hpp"

namespace tlv {
namespace {

// An input component whose frames the test scripts.
class ScriptedInput final : public CInput {
public:
  static inline bool clicked = false;
  static inline Vec2 cursor{};
  static inline int cursorReads = 0;
  bool leftClicked() const override { return clicked; }
  Vec2 cursorPosF() const override {
    ++cursorReads;
    return cursor;
  }
};

TEST(CircleInput, LeftClickedWhenTheButtonWentDownWithTheCursorInside) {
  const Circle c{100, 100, 10};
  EXPECT_FALSE(c.leftClicked()); // no engine: nothing clicks
  TalvoEngine::Factories factories;
  factories.set<ITalvoInput>([]() -> ITalvoInput* { return new ScriptedInput; });
  TalvoEngine engine(factories);
  struct Frame {
    bool clicked;
    Vec2 cursor;
    bool want;
    int reads;
  };
  const Frame frames[] = {
      {true, {105, 100}, true, 1},   // the click frame, cursor inside
      {false, {105, 100}, false, 0}, // button still held: no click, cursor not read
      {true, {110, 100}, true, 1},   // on the rim
      {true, {111, 100}, false, 1},  // outside
  };
  for (const auto& f : frames) {
    ScriptedInput::clicked = f.clicked;
    ScriptedInput::cursor = f.cursor;
    ScriptedInput::cursorReads = 0;
    EXPECT_EQ(c.leftClicked(), f.want) << f.cursor.x;
    EXPECT_EQ(ScriptedInput::cursorReads, f.reads) << f.cursor.x;
  }
}

TEST(CircleInput, TheIdleInputComponentClicksNothing) {
  TalvoEngine engine;
  ASSERT_TRUE(TalvoEngine::GetInput());
  EXPECT_FALSE((Circle{0, 0, 1e9}.leftClicked()));
}

} // namespace
} // namespace tlv
