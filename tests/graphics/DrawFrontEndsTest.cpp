// The value types' draw members reach the 2D renderer with float arguments.
#include <gtest/gtest.h>

#include <vector>

#include "app/EngineFactories.hpp"
#include "core/Geometry.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

// Overrides addCircle alone and stores its arguments, so the test sees exactly what Circle::draw
// passes on and no circle reaches the real batch.
class CircleRecorder final : public CD3D11Renderer2D {
public:
  struct Call {
    Float2 center;
    float r;
    uint32 quality;
    Color color;
  };
  // Static, because the engine creates the recorder through a factory and the test holds no
  // pointer to it. The test clears the list before use.
  static inline std::vector<Call> calls;
  void addCircle(const Float2& center, float r, uint32 quality, const Color& color) override {
    calls.push_back({center, r, quality, color});
  }
};

TEST(DrawFrontEnds, CircleDrawHandsOverFloats) {
  // These doubles are exact as floats, so the comparisons below need no tolerance.
  const Circle c{1.25, -2.5, 3.75};
  const Color orange(255, 128, 0, 200);
  EXPECT_EQ(&c.draw(orange), &c); // no engine: nothing drawn, still chains
  CircleRecorder::calls.clear();
  TalvoEngine::Factories factories = EngineFactories();
  factories.set<ITalvoRenderer2D>([]() -> ITalvoRenderer2D* { return new CircleRecorder; });
  TalvoEngine engine(factories);
  // Two draws must give two calls, one each.
  for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(&c.draw(orange), &c);
  ASSERT_EQ(CircleRecorder::calls.size(), 2u);
  for (const CircleRecorder::Call& call : CircleRecorder::calls) {
    EXPECT_EQ(call.center.x, 1.25f);
    EXPECT_EQ(call.center.y, -2.5f);
    EXPECT_EQ(call.r, 3.75f);
    EXPECT_EQ(call.quality, 0u);
    EXPECT_EQ(call.color, orange);
  }
}

} // namespace
} // namespace tlv
