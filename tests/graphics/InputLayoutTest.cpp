// The input-layout component on the recording fake.
#include <gtest/gtest.h>

#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/D3D11Device.hpp"
#include "platform/FakeGpu.hpp"
#include "platform/GpuTestShaders.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// Counts only entries logged as Fail whose whole text matches; the same text at another level does
// not count.
size_t countText(const detail::LogRecorder& log, const String& text) {
  size_t n = 0;
  for (const auto& e : log.entries()) n += e.text == text && e.level == LogLevel::Fail;
  return n;
}

class InputLayouts : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(device_.init({}));
    ASSERT_TRUE(layouts_.init(device_.getDevice()));
    // Drops the calls made during set-up, so the counts in the tests start from zero.
    ctx().clearCalls();
  }
  // Valid only after device_.init(), which makes the backend create the device this looks up.
  gpu::FakeContext& ctx() { return backend_.lastDevice->fakeContext(); }
  Array<InputElementDesc> colorElements() const {
    // The colour starts at byte 12, after the three 4-byte floats of the position.
    return {{"POSITION", 0, gpu::Number(gpu::Format::R32G32B32_Float), 0, 0, 0, 0},
            {"COLOR", 0, gpu::Number(gpu::Format::R32G32B32A32_Float), 0, 12, 0, 0}};
  }

  // Declared before the device so that the fake is in place when the device is created and is
  // still there when it is destroyed.
  test::ScopedFakeGpu fakeGpu_;
  gpu::FakeBackend& backend_ = fakeGpu_.backend;
  D3D11Device device_;
  CD3D11InputLayout layouts_;
  std::vector<uint8> vs_ = gputest::ColorVS();
};

TEST_F(InputLayouts, CreationFailures) {
  struct Case {
    const char* what;
    Array<InputElementDesc> elements;
    std::vector<uint8> shader;
    String text;
    // Both the number of matching failures and the total number of log entries, so an extra
    // message of another kind fails the case too.
    size_t times;
  };
  const Case cases[] = {
      {"no elements", {}, vs_, u"空の InputElementDesc から InputLayout を作成することはできません。", 1},
      {"no shader", colorElements(), {}, u"空の VertexShader から InputLayout を作成することはできません。", 1},
      {"semantics the shader does not declare",
       {{"TEXCOORD", 0, gpu::Number(gpu::Format::R32G32_Float), 0, 0, 0, 0}},
       vs_,
       u"InputLayout の作成に失敗しました。",
       2},
      // Numbers no GPU format or input class has are refused before the GPU layer is asked.
      {"a format number no format has",
       {{"POSITION", 0, 5, 0, 0, 0, 0}, {"COLOR", 0, gpu::Number(gpu::Format::R32G32B32A32_Float), 0, 12, 0, 0}},
       vs_,
       u"InputElementDesc の format または inputSlotClass が不正な値です。",
       1},
      {"an input class other than per vertex or per instance",
       {{"POSITION", 0, gpu::Number(gpu::Format::R32G32B32_Float), 0, 0, 0, 0},
        {"COLOR", 0, gpu::Number(gpu::Format::R32G32B32A32_Float), 0, 12, 2, 0}},
       vs_,
       u"InputElementDesc の format または inputSlotClass が不正な値です。",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    detail::LogRecorder log;
    // Zero is the id of the null record and doubles as the sign of failure.
    EXPECT_EQ(layouts_.create(c.elements, c.shader), 0u);
    EXPECT_EQ(countText(log, c.text), c.times);
    EXPECT_EQ(log.entries().size(), c.times);
  }
  EXPECT_EQ(layouts_.size(), 1u) << "only the null record";
}

TEST_F(InputLayouts, BindingSkipsTheBoundLayout) {
  // Equal descriptions still give two records with different ids, so the bindings below can be
  // told apart.
  const uint32 a = layouts_.create(colorElements(), vs_);
  const uint32 b = layouts_.create(colorElements(), vs_);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_NE(a, b);
  const InputLayout la(a), lb(b);
  // The second bind of the same layout makes no call, so the count stays at 1. Switching to lb and
  // back to la makes two more, giving 3, and the null layout is a change as well, giving 4.
  layouts_.bind(la);
  layouts_.bind(la);
  EXPECT_EQ(ctx().count("IASetInputLayout"), 1u);
  layouts_.bind(lb);
  layouts_.bind(la);
  EXPECT_EQ(ctx().count("IASetInputLayout"), 3u);
  EXPECT_NE(ctx().inputLayout(), nullptr);
  layouts_.bind(InputLayout());
  EXPECT_EQ(ctx().count("IASetInputLayout"), 4u);
  EXPECT_EQ(ctx().inputLayout(), nullptr) << "the null record sets no layout";
}

TEST_F(InputLayouts, ReleaseKeepsTheBoundLayoutUntilReplaced) {
  const uint32 a = layouts_.create(colorElements(), vs_);
  layouts_.bind(InputLayout(a));
  const auto bound = ctx().inputLayout();
  std::weak_ptr<gpu::InputLayout> watch = bound;
  layouts_.release(a);
  // Releasing id 0 must leave the null record in place, so the size is 1 and not 0.
  layouts_.release(0);
  EXPECT_EQ(layouts_.size(), 1u);
  EXPECT_FALSE(watch.expired()) << "still on the pipeline";
}

} // namespace
} // namespace tlv
