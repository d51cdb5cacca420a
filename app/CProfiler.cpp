/*
 * Measures the frame rate, keeps draw counters for the current and previous frame, and detects
 * assets churned frame after frame. CSystem::update() drives it in the order beginFrameCounters(),
 * tickFPS(), checkAssetChurn(), and a false from the last ends the update. Between those checks,
 * asset events add to slot 0 of two 30-slot histories.
 */
#include "app/CProfiler.hpp"

#include <algorithm>

#include "app/CConfig.hpp"
#include "app/CMessageBox.hpp"
#include "platform/os/Clock.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

constexpr const char16_t* ChurnText =
    u"アセットの生成と破棄を大量に繰り返しています。コードが間違っている可能性があります。"
    u"この動作が意図的であり、アプリを終了させたくない場合は Profiler::EnableWarning() に false "
    u"を設定してください。";
constexpr const char16_t* ChurnCaption = u"Talvo アセットエラー";
constexpr int32 StyleOK = 0;

} // namespace

CProfiler::CProfiler() = default;

bool CProfiler::init() {
  if (ITalvoConfig* config = TalvoEngine::GetConfig()) registerSettings(*config);
  return true;
}

void CProfiler::registerSettings(ITalvoConfig& config) {
  config.registerKey(u"Profiler.bWarning", u"true", [this](const String& t) { return setWarning(t); });
}

bool CProfiler::setWarning(const String& text) {
  const auto value = ParseBool(text);
  if (!value) return false;
  warningEnabled_ = *value;
  return true;
}

void CProfiler::tickFPS() {
  // The millisecond counter is 32 bits wide; the unsigned difference survives its wrap.
  const auto now = static_cast<uint32>(platform::NowMilliseconds());
  if (now - fpsWindowStart_ < 1000u) {
    ++fpsFrameCount_;
  } else {
    // The tick that closes a window is also the first of the next, so the count restarts at 1:
    // with a window begun at 5000 ms, ticks at 5500 and 6000 give 2 FPS.
    fps_ = fpsFrameCount_;
    fpsFrameCount_ = 1;
    fpsWindowStart_ = now;
  }
}

void CProfiler::beginFrameCounters() {
  previous_ = current_;
  current_ = {};
}

bool CProfiler::checkAssetChurn() {
  // A smallest count above 0 means each of the 30 frames both created and released something; one
  // quiet frame holds the check off until it leaves the history.
  const bool churning = *std::min_element(created_.begin(), created_.end()) > 0 &&
                        *std::min_element(released_.begin(), released_.end()) > 0;
  if (warningEnabled_ && churning) {
    Logger::Write(LogLevel::Error, ChurnText);
    if (ITalvoMessageBox* box = TalvoEngine::GetMessageBox()) box->show(ChurnCaption, ChurnText, StyleOK);
    return false;
  }
  // Moves each count one slot back and brings the oldest to slot 0, where it is zeroed for the
  // next frame.
  std::rotate(created_.rbegin(), created_.rbegin() + 1, created_.rend());
  std::rotate(released_.rbegin(), released_.rbegin() + 1, released_.rend());
  created_[0] = 0;
  released_[0] = 0;
  return true;
}

namespace Profiler {

int32 FPS() {
  ITalvoProfiler* profiler = TalvoEngine::GetProfiler();
  return profiler ? profiler->getFPS() : 0;
}

void EnableWarning(bool enabled) {
  if (ITalvoConfig* config = TalvoEngine::GetConfig()) config->setBool(u"Profiler.bWarning", enabled);
}

} // namespace Profiler

} // namespace tlv
