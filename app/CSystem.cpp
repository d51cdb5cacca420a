/*
 * Starts the engine, runs its frames and decides when the program ends. init() brings the
 * components up in a fixed order and sets state_ to 1; the first update() shows the window and
 * moves state_ to 2, and each later one finishes the frame drawn since the last call, then
 * prepares the next. Exit requests collect in one atomic word, which checkExit() tests against the
 * mask during update(). A false from update() tells the caller to stop.
 */
#include "app/CSystem.hpp"

#include "app/CAddon.hpp"
#include "app/CApplicationUtility.hpp"
#include "app/CClipboard.hpp"
#include "app/CConfig.hpp"
#include "app/CDialog.hpp"
#include "app/CDragdrop.hpp"
#include "app/CProfiler.hpp"
#include "app/CSIMD.hpp"
#include "app/CSplash.hpp"
#include "app/CWindow.hpp"
#include "asset/CAsset.hpp"
#include "audio/CFFT.hpp"
#include "audio/CMP3.hpp"
#include "audio/ITalvoSound.hpp"
#include "core/TextConversion.hpp"
#include "devices/CKinectV1.hpp"
#include "devices/CKinectV2.hpp"
#include "devices/CTobiiEyeX.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/PipelineState.hpp"
#include "gui/CGUI.hpp"
#include "image/CGDIPlus.hpp"
#include "input/CCursor.hpp"
#include "input/CIME.hpp"
#include "input/CInput.hpp"
#include "input/Cursor.hpp"
#include "io/CFileMonitor.hpp"
#include "io/INIReader.hpp"
#include "media/CMF.hpp"
#include "media/CMediaPlayer.hpp"
#include "media/CWebcam.hpp"
#include "net/CInternet.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/os/Clock.hpp"
#include "render3d/CEffect.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

namespace tlv {

namespace detail {

String formatLogTimestamp(const DateTime& time) { return time.format(u"yyyy/M/d HH:mm:ss"); }

// One word for the whole process, created on first use, so events can be added without reaching
// into a CSystem object.
std::atomic<int32>& exitEventWord() {
  static std::atomic<int32> word{0};
  return word;
}

} // namespace detail

namespace {

// A start-up switch of "Engine/config.ini": empty when absent or not a boolean.
Optional<bool> startupSwitch(const String& key) { return TalvoEngine::GetConfig()->getINI().getOptionalBool(key); }

void info(const char16_t* text) { Logger::Write(LogLevel::Info, text); }

// The 2D renderer's state, read through its getters in their fixed order.
struct Renderer2DSnapshot {
  // Kept beside the state because apply2DState() takes the transform as its own argument;
  // state.transform is not filled in.
  Mat3x2 transform;
  RenderState2D state;
};

Renderer2DSnapshot take2DSnapshot(const ITalvoRenderer2D& r) {
  Renderer2DSnapshot s;
  s.transform = r.getTransform();
  s.state.blend = r.getBlendState();
  s.state.rasterizer = r.getRasterizerState();
  s.state.depthStencil = r.getDepthStencilState();
  s.state.scissorRect = r.getScissorRect();
  s.state.vsSamplers = r.getSamplerStates(0);
  s.state.psSamplers = r.getSamplerStates(1);
  s.state.stencilRef = r.getStencilRef();
  s.state.depthValue = r.getDepthValue();
  return s;
}

// Takes the transform from the argument alone and never reads s.transform. In the sampler calls,
// stage 0 is the vertex shader and stage 1 the pixel shader, matching the getters in
// take2DSnapshot().
void apply2DState(ITalvoRenderer2D& r, const Mat3x2& transform, const RenderState2D& s) {
  r.setTransform(transform);
  r.setBlendState(s.blend);
  r.setRasterizerState(s.rasterizer);
  r.setDepthStencilState(s.depthStencil);
  r.setScissorRect(s.scissorRect);
  r.setStencilRef(s.stencilRef);
  for (uint32 slot = 0; slot < s.vsSamplers.size(); ++slot) r.setSamplerState(0, slot, s.vsSamplers[slot]);
  for (uint32 slot = 0; slot < s.psSamplers.size(); ++slot) r.setSamplerState(1, slot, s.psSamplers[slot]);
  r.setDepthValue(s.depthValue);
}

void applyDefault2DState(ITalvoRenderer2D& r) {
  static const RenderState2D defaults = detail::defaultRenderState2D();
  const auto& t = defaults.transform;
  apply2DState(r, Mat3x2{t[0], t[1], t[2], t[3], t[4], t[5]}, defaults);
}

} // namespace

// The word outlives any one CSystem, so requests left from an earlier one are dropped here.
CSystem::CSystem() { detail::exitEventWord().store(0); }

CSystem::~CSystem() {
  info(u"エンジンを終了しました。");
  Logger::Write(LogLevel::Info, detail::formatLogTimestamp(DateTime::Now()));
}

bool CSystem::init() {
  info(u"アプリケーションを開始します。");
  Logger::Write(LogLevel::Info, detail::formatLogTimestamp(DateTime::Now()));
  info(u"エンジンを初期化します。");
  info(u"Talvo Engine version August 2016 v2 (x86)");
  // A failed start leaves state_ untouched and skips the completion line.
  if (!runStartupSteps()) return false;
  state_ = 1;
  info(u"エンジンの初期化が完了しました。");
  return true;
}

bool CSystem::runStartupSteps() {
  // Before the splash and the window load a GL driver.
  gpu::PrepareDrivers();
  if (!TalvoEngine::GetFileMonitor()->init()) return false;
  // Runs early because startupSwitch() reads this configuration, and later components such as the
  // profiler register their settings with it during init().
  TalvoEngine::GetConfig()->init();
  // Only an explicit false suppresses the splash; an absent or unreadable switch compares unequal
  // to false and shows it.
  if (!(startupSwitch(u"Window.bDisplaySplash") == false)) TalvoEngine::GetSplash()->start();
  TalvoEngine::GetSIMD()->init();
  if (!TalvoEngine::GetGDIPlus()->init()) return false;
  if (!TalvoEngine::GetMF()->init()) {
    Logger::Write(LogLevel::Warning,
                  u"Media Foundation に対応していないため AAC / WMA オーディオファイルを読み込めません。");
    return false;
  }
  TalvoEngine::GetMP3()->init();
  TalvoEngine::GetFFT()->init();
  if (!TalvoEngine::GetWindow()->init()) {
    Logger::Write(LogLevel::Error, u"ウィンドウの初期化でエラーが発生しました。");
    return false;
  }
  TalvoEngine::GetClipboard()->init();
  TalvoEngine::GetDialog()->init();
  TalvoEngine::GetIME()->init();
  TalvoEngine::GetDragdrop()->init();
  TalvoEngine::GetCursor()->init();
  TalvoEngine::GetProfiler()->init();
  TalvoEngine::GetInput()->init();
  TalvoEngine::GetKinectV1()->init();
  TalvoEngine::GetKinectV2()->init();
  if (!TalvoEngine::GetSound()->init()) {
    // The reverse default of the splash switch: only an explicit true lets the engine go on
    // without sound, and an absent switch makes the failure end the start-up.
    if (!(startupSwitch(u"Sound.bIgnoreError") == true)) return false;
    Logger::Write(LogLevel::Warning, u"サウンドデバイスは使用できません。");
  }
  // Evaluated left to right, so the first component to fail keeps the ones after it from being
  // initialised.
  return TalvoEngine::GetMediaPlayer()->init() && TalvoEngine::GetGraphics()->init() &&
         TalvoEngine::GetFont()->init() && TalvoEngine::GetGUI()->init() && TalvoEngine::GetEffect()->init();
}

void CSystem::exit() { addEvents(ExitCalled); }

// Adds bits without losing those set by other threads: a failed exchange reloads current and the
// loop tries again. Once ExitCalled is in the word nothing more is added, so later events cannot
// change what checkExit() reports.
void CSystem::addEvents(int32 bits) {
  auto& word = detail::exitEventWord();
  int32 current = word.load();
  while (!(current & ExitCalled) && !word.compare_exchange_weak(current, current | bits)) {}
}

void CSystem::destroyWindow() {
  // Also covers a run that ends before the first update(), when the splash may still be up;
  // stopping it twice does no harm.
  TalvoEngine::GetSplash()->stop();
  TalvoEngine::GetWindow()->destroy();
}

void CSystem::drawOverlays() {
  // The overlays lie above the game's drawing and ignore its transforms and states.
  ITalvoRenderer2D& renderer = *TalvoEngine::GetRenderer2D();
  const Renderer2DSnapshot game2D = take2DSnapshot(renderer);
  const Mat3x2 cursorTransform = Cursor::GetTransform();
  // Must follow both saves above, or the game would get the defaults back instead of its own state
  // at the end.
  applyDefault2DState(renderer);
  Cursor::SetTransform(Mat3x2::Identity());
  TalvoEngine::GetGUI()->update();
  TalvoEngine::GetGUI()->draw();
  TalvoEngine::GetCursor()->draw();
  TalvoEngine::GetApplicationUtility()->draw();
  apply2DState(renderer, game2D.transform, game2D.state);
  Cursor::SetTransform(cursorTransform);
}

bool CSystem::update() {
  if (state_ == 1) {
    // Nothing has been drawn yet, so this pass skips the flush and present. The window is shown
    // before the splash goes, which leaves no gap between them.
    TalvoEngine::GetWindow()->show();
    TalvoEngine::GetSplash()->stop();
    state_ = 2;
  } else {
    // Drawn before the flush so that the overlays go out with the game's frame.
    drawOverlays();
    ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
    if (!graphics->flush()) return false;
    // Rolled over after the flush, so whatever is counted up to that point belongs to the frame
    // just finished.
    TalvoEngine::GetProfiler()->beginFrameCounters();
    // A playing video is drawn over the flushed frame; the present paces the loop.
    if (TalvoEngine::GetMediaPlayer()->isActive()) TalvoEngine::GetMediaPlayer()->showFrame();
    if (!graphics->present()) return false;
  }

  TalvoEngine::GetProfiler()->tickFPS();
  ++frameCount_;
  // Tested before the new frame is prepared; it sees the events added since the previous test,
  // including those from the last window update.
  if (checkExit()) return false;
  TalvoEngine::GetWebcam()->update();
  TalvoEngine::GetFileMonitor()->update();
  TalvoEngine::GetAsset()->update();
  if (!TalvoEngine::GetWindow()->update()) {
    checkExit(); // the window gone asks the program to end
    return false;
  }
  // Comes once per update, because each call moves the churn history on by one frame.
  if (!TalvoEngine::GetProfiler()->checkAssetChurn()) return false;
  // Clears for the coming frame, which the game draws after update() returns and the next call
  // flushes.
  TalvoEngine::GetGraphics()->clear();
  if (!TalvoEngine::GetMediaPlayer()->update()) return false;
  TalvoEngine::GetKinectV1()->update();
  TalvoEngine::GetKinectV2()->update();
  TalvoEngine::GetTobiiEyeX()->update();
  TalvoEngine::GetInput()->update();
  return TalvoEngine::GetAddon()->update();
}

// Returns true when an event in the mask, or a call to exit(), is waiting. previousEvents_
// receives the whole word, including bits the mask leaves out.
bool CSystem::checkExit() {
  static constexpr struct {
    int32 bit;
    const char16_t* line;
  } lines[] = {
      {ExitEvent::CloseButton, u"System::Update() : ExitEvent CloseButton"},
      {ExitEvent::EscapeKey, u"System::Update() : ExitEvent EscapeKey"},
      {ExitEvent::LeftClick, u"System::Update() : ExitEvent LeftClick"},
      {ExitEvent::RightClick, u"System::Update() : ExitEvent RightClick"},
      {ExitEvent::Unfocus, u"System::Update() : ExitEvent Unfocus"},
      {ExitEvent::AnyKey, u"System::Update() : ExitEvent AnyKey"},
      {ExitCalled, u"System::Update() : ExitEvent System::Exit() called"},
  };
  auto& word = detail::exitEventWord();
  previousEvents_ = word.load();
  // ExitCalled is added to the mask here, so exit() works even with a mask of 0.
  const int32 matched = word.load() & (exitEventMask_ | ExitCalled);
  if (matched == 0) {
    // Events outside the mask are dropped, so a mask widened later does not react to old ones. On
    // a match the word is kept, and a further check with the same mask matches again.
    word.exchange(0);
    return false;
  }
  // Logs only the first match in table order: with CloseButton and EscapeKey both set, just the
  // CloseButton line appears.
  for (const auto& l : lines) {
    if (matched & l.bit) {
      info(l.line);
      break;
    }
  }
  return true;
}

namespace System {

bool Update() { return TalvoEngine::GetSystem()->update(); }
void Exit() { TalvoEngine::GetSystem()->exit(); }
void Sleep(int32 milliseconds) {
  // Negative times become 0, since a plain cast would turn -1 into 4294967295 ms, about 49 days.
  platform::SleepMilliseconds(milliseconds < 0 ? 0u : static_cast<uint32>(milliseconds));
}

bool OpenURLInBrowser(const String& url) { return detail::openURLInBrowser(url); }

int32 FrameCount() { return TalvoEngine::GetSystem()->getFrameCount(); }
void ResetFrameCount() { TalvoEngine::GetSystem()->resetFrameCount(); }
void SetExitEvent(int32 mask) { TalvoEngine::GetSystem()->setExitEvent(mask); }
int32 PreviousEvents() { return TalvoEngine::GetSystem()->getPreviousEvents(); }

} // namespace System

namespace detail {

// The text is handed over only when the builder is destroyed, so a chain of append() calls on a
// temporary arrives as one text at the end of the statement.
DebugTextBuilder::~DebugTextBuilder() {
  if (ITalvoApplicationUtility* overlay = TalvoEngine::GetApplicationUtility())
    overlay->putText(text_, position_, hasPosition_);
}

DebugTextBuilder& DebugTextBuilder::setPosition(const Vec2& position) {
  position_ = position;
  // Tells the overlay that position_ was really given, which a value of (0, 0) alone could not
  // show.
  hasPosition_ = true;
  return *this;
}

DebugTextBuilder& DebugTextBuilder::append(const String& text) {
  text_.append(text);
  return *this;
}

} // namespace detail

} // namespace tlv
