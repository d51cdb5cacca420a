// The 2D renderer's initialisation when the engine texture archive cannot be opened: this binary
// embeds a file that is no archive under the archive's id.
#include <gtest/gtest.h>

#include "graphics/Renderer2DFixture.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

TEST(Renderer2DInit, FailsWithoutTheEngineTextureArchive) {
  detail::LogRecorder log;
  Renderer2DEngine env(Renderer2DEngine::Backend::Fake);
  EXPECT_FALSE(env.ready);
  EXPECT_TRUE(log.hasMessage(34)) << "the archive's own message";
  bool logged = false;
  for (const auto& e : log.entries())
    logged |= e.level == LogLevel::Fail && e.text == u"テクスチャアセットが見つかりませんでした。";
  EXPECT_TRUE(logged);
  EXPECT_TRUE(log.hasText(u"2D Renderer の初期化に失敗しました。"));
}

} // namespace
} // namespace tlv::test
