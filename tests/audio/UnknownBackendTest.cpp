// An unknown back-end name in each audio layer: the component fails, and the layer's reason
// reaches the log at the level of that failure, ahead of the component's own text.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "ScopedEnv.hpp"
#include "audio/CMidi.hpp"
#include "audio/CSpeech.hpp"
#include "audio/CXAudio28.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

TEST(UnknownBackends, TheLayersReasonIsLoggedAtTheLevelOfTheFailureItCauses) {
  const struct {
    const char* variable;
    std::function<bool()> use;
    String reason;
    std::vector<String> then; // the component's own Fail lines after it
  } cases[] = {
      {"TLV_AUDIO_BACKEND",
       [] { return CXAudio28().init(); },
       u"TLV_AUDIO_BACKEND=nonexistent: no such back end (known: sdl, null, manual)",
       {u"XAudio2 の初期化に失敗しました。"}},
      {"TLV_MIDI_BACKEND",
       [] {
         return CMidi().sendMessage(Array<uint8>{0x90, 60, 1});
       },
       u"TLV_MIDI_BACKEND=nonexistent: no such back end (known: fluidsynth, fake)",
       {u"使用できる MIDI 出力デバイスがありません。"}},
      {"TLV_SPEECH_BACKEND",
       [] { return CSpeech().speak(u"hello", 0, false); },
       u"TLV_SPEECH_BACKEND=nonexistent: no such back end (known: espeak, fake)",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    test::ScopedEnv unknown(c.variable, "nonexistent");
    detail::LogRecorder recorder;
    EXPECT_FALSE(c.use());
    std::vector<std::pair<LogLevel, String>> failures;
    for (const auto& e : recorder.entries())
      if (e.level == LogLevel::Error || e.level == LogLevel::Fail || e.level == LogLevel::Warning)
        failures.emplace_back(e.level, e.text);
    std::vector<std::pair<LogLevel, String>> want{{LogLevel::Fail, c.reason}};
    for (const String& text : c.then) want.emplace_back(LogLevel::Fail, text);
    EXPECT_EQ(failures, want);
  }
}

} // namespace
} // namespace tlv
