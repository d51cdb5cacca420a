/*
 * Replaces engine components with subclasses that write a named entry to one shared log instead
 * of, or before, doing the real work. Overrides that return bool mostly look up a scripted answer
 * under the same name, so a test can make a chosen step fail and then compare the recorded order.
 * The factory functions at the end start from the engine's own set and swap in these subclasses.
 * The log outlives a single engine, so entries and answers carry over until they are cleared.
 */
#include "ScriptedComponents.hpp"

#include "app/CAddon.hpp"
#include "app/CApplicationUtility.hpp"
#include "app/CClipboard.hpp"
#include "app/CCommandLine.hpp"
#include "app/CConfig.hpp"
#include "app/CDialog.hpp"
#include "app/CDragdrop.hpp"
#include "app/CMessageBox.hpp"
#include "app/CProfiler.hpp"
#include "app/CSIMD.hpp"
#include "app/CSplash.hpp"
#include "app/CWindow.hpp"
#include "app/EngineFactories.hpp"
#include "asset/CAsset.hpp"
#include "audio/CFFT.hpp"
#include "audio/CMP3.hpp"
#include "audio/CXAudio28.hpp"
#include "devices/CKinectV1.hpp"
#include "devices/CKinectV2.hpp"
#include "devices/CTobiiEyeX.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "gui/CGUI.hpp"
#include "image/CGDIPlus.hpp"
#include "input/CCursor.hpp"
#include "input/CIME.hpp"
#include "input/CInput.hpp"
#include "io/CFileMonitor.hpp"
#include "media/CMF.hpp"
#include "media/CMediaPlayer.hpp"
#include "media/CWebcam.hpp"
#include "render3d/CEffect.hpp"
#include "text/CFont.hpp"

namespace tlv::test {

// Takes the lock because components may record from a different thread than the one reading the
// log.
void CallLog::add(const std::string& call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
}

// Returns a copy made under the lock, so the caller can walk it while further calls are being
// recorded.
std::vector<std::string> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Keeps the scripted answers, so a test can drop the start-up entries and still have a later step
// fail as arranged.
void CallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void CallLog::reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  results_.clear();
}

// The answer stays in force for every later call of that name until it is overwritten or reset()
// runs. The key must match the recorded string exactly; a misspelt name is stored but never looked
// up.
void CallLog::setResult(const std::string& call, bool r) {
  std::lock_guard lock(mutex_);
  results_[call] = r;
}

// Looking up does not use up the answer. A name without one yields the caller's default, and
// find() keeps the lookup from inserting an entry.
bool CallLog::result(const std::string& call, bool unset) const {
  std::lock_guard lock(mutex_);
  const auto it = results_.find(call);
  return it == results_.end() ? unset : it->second;
}

// One log for the whole process, built on first use. Tests in the same run share it, so each one
// needs a reset() to start from an empty state.
CallLog& Calls() {
  static CallLog log;
  return log;
}

namespace {

// Records first, then looks up, so a call scripted to fail still appears in the log. Without a
// scripted answer the result is true. The two steps lock separately, so another thread's entry may
// land between them.
bool answer(const char* call) {
  Calls().add(call);
  return Calls().result(call);
}
// For calls whose outcome cannot be scripted; setResult() on such a name has no effect.
void note(const char* call) { Calls().add(call); }

struct FileMonitor : CFileMonitor {
  bool init() override { return answer("fileMonitor.init"); }
  void update() override { note("fileMonitor.update"); }
};
// Reads "Engine/config.ini" of the current folder as the real one does.
struct Config : CConfig {
  // The real init runs before the entry is written, even when the scripted answer is false. Having
  // answer() on the left of && means the call is recorded even if the real init failed; success
  // needs both.
  bool init() override {
    const bool read = CConfig::init();
    return answer("config.init") && read;
  }
};
struct Splash : CSplash {
  void start() override { note("splash.start"); }
  void stop() override { note("splash.stop"); }
};
struct SIMD : CSIMD {
  bool init() override { return answer("simd.init"); }
};
struct GDIPlus : CGDIPlus {
  bool init() override { return answer("gdiplus.init"); }
};
struct MF : CMF {
  bool init() override { return answer("mf.init"); }
};
struct MP3 : CMP3 {
  bool init() override { return answer("mp3.init"); }
};
struct FFT : CFFT {
  bool init() override { return answer("fft.init"); }
};
// Only destroy() reaches the base class. The other overrides just record, so init() reports
// success without running CWindow::init().
struct Window : CWindow {
  bool init() override { return answer("window.init"); }
  void show() override { note("window.show"); }
  bool update() override { return answer("window.update"); }
  void destroy() override {
    note("window.destroy");
    CWindow::destroy();
  }
  void setTopmost() override { note("window.setTopmost"); }
};
struct Clipboard : CClipboard {
  bool init() override { return answer("clipboard.init"); }
};
struct Dialog : CDialog {
  bool init() override { return answer("dialog.init"); }
  void executeOpen() override { note("dialog.executeOpen"); }
  void executeSave() override { note("dialog.executeSave"); }
  void executeColor() override { note("dialog.executeColor"); }
  void executeFolder() override { note("dialog.executeFolder"); }
  void executeFont() override { note("dialog.executeFont"); }
};
struct IME : CIME {
  bool init() override { return answer("ime.init"); }
};
struct Dragdrop : CDragdrop {
  bool init() override { return answer("dragdrop.init"); }
};
struct Cursor : CCursor {
  bool init() override { return answer("cursor.init"); }
  void draw() override { note("cursor.draw"); }
};
struct Profiler : CProfiler {
  bool init() override { return answer("profiler.init"); }
  void tickFPS() override { note("profiler.tickFPS"); }
  void beginFrameCounters() override { note("profiler.beginFrameCounters"); }
  // False is the stop signal, so the default answer of true lets the frames continue.
  bool checkAssetChurn() override { return answer("profiler.checkAssetChurn"); }
};
struct Input : CInput {
  bool init() override { return answer("input.init"); }
  void update() override { note("input.update"); }
  // The entry says "cursor", not "input", and tests must look for that name. Any matrix other than
  // exactly the identity is logged as "game"; the matrix itself still reaches the base class.
  void setTransform(const Mat3x2& m) override {
    note(m == Mat3x2::Identity() ? "cursor.setTransform(identity)" : "cursor.setTransform(game)");
    CInput::setTransform(m);
  }
};
struct KinectV1 : CKinectV1 {
  bool init() override { return answer("kinectV1.init"); }
  void update() override { note("kinectV1.update"); }
};
struct KinectV2 : CKinectV2 {
  bool init() override { return answer("kinectV2.init"); }
  void update() override { note("kinectV2.update"); }
};
struct TobiiEyeX : CTobiiEyeX {
  // Always true: setResult("tobii.update", false) would change nothing, because the answer is not
  // looked up.
  bool update() override {
    note("tobii.update");
    return true;
  }
};
struct Sound : CXAudio28 {
  bool init() override { return answer("sound.init"); }
};
struct MediaPlayer : CMediaPlayer {
  bool init() override { return answer("mediaPlayer.init"); }
  // Does not use answer(), whose default is true. Here an unscripted player counts as inactive, so
  // a test has to set "mediaPlayer.isActive" to true to get an active one.
  bool isActive() override {
    note("mediaPlayer.isActive");
    return Calls().result("mediaPlayer.isActive", false);
  }
  void showFrame() override { note("mediaPlayer.showFrame"); }
  bool update() override { return answer("mediaPlayer.update"); }
};
struct Graphics : CD3D11 {
  bool init() override { return answer("graphics.init"); }
  bool flush() override { return answer("graphics.flush"); }
  bool present() override { return answer("graphics.present"); }
  bool clear() override { return answer("graphics.clear"); }
};
// Records the state calls; the values go to the placeholder's mirror.
struct Renderer2D : CD3D11Renderer2D {
  void setTransform(const Mat3x2& m) override {
    note("r2d.setTransform");
    CD3D11Renderer2D::setTransform(m);
  }
  Mat3x2 getTransform() const override {
    note("r2d.getTransform");
    return CD3D11Renderer2D::getTransform();
  }
  void setDepthValue(uint16 v) override {
    note("r2d.setDepthValue");
    CD3D11Renderer2D::setDepthValue(v);
  }
  uint16 getDepthValue() const override {
    note("r2d.getDepthValue");
    return CD3D11Renderer2D::getDepthValue();
  }
  void setBlendState(const BlendState& v) override {
    note("r2d.setBlendState");
    CD3D11Renderer2D::setBlendState(v);
  }
  BlendState getBlendState() const override {
    note("r2d.getBlendState");
    return CD3D11Renderer2D::getBlendState();
  }
  void setRasterizerState(const RasterizerState& v) override {
    note("r2d.setRasterizerState");
    CD3D11Renderer2D::setRasterizerState(v);
  }
  RasterizerState getRasterizerState() const override {
    note("r2d.getRasterizerState");
    return CD3D11Renderer2D::getRasterizerState();
  }
  void setDepthStencilState(const DepthStencilState& v) override {
    note("r2d.setDepthStencilState");
    CD3D11Renderer2D::setDepthStencilState(v);
  }
  DepthStencilState getDepthStencilState() const override {
    note("r2d.getDepthStencilState");
    return CD3D11Renderer2D::getDepthStencilState();
  }
  void setStencilRef(uint8 v) override {
    note("r2d.setStencilRef");
    CD3D11Renderer2D::setStencilRef(v);
  }
  uint8 getStencilRef() const override {
    note("r2d.getStencilRef");
    return CD3D11Renderer2D::getStencilRef();
  }
  // Stage and slot become part of the entry, so stage 4, slot 0 is recorded as
  // "r2d.setSamplerState(4,0)" and separate slots can be told apart. The sampler value itself is
  // not logged.
  void setSamplerState(uint32 stage, uint32 slot, const SamplerState& v) override {
    Calls().add("r2d.setSamplerState(" + std::to_string(stage) + "," + std::to_string(slot) + ")");
    CD3D11Renderer2D::setSamplerState(stage, slot, v);
  }
  // Reads one stage's eight samplers at once, so it leaves a single entry where setting them one
  // by one leaves eight.
  std::array<SamplerState, 8> getSamplerStates(uint32 stage) const override {
    Calls().add("r2d.getSamplerStates(" + std::to_string(stage) + ")");
    return CD3D11Renderer2D::getSamplerStates(stage);
  }
  void setScissorRect(const Rect& r) override {
    note("r2d.setScissorRect");
    CD3D11Renderer2D::setScissorRect(r);
  }
  Rect getScissorRect() const override {
    note("r2d.getScissorRect");
    return CD3D11Renderer2D::getScissorRect();
  }
};

struct Font : CFont {
  bool init() override { return answer("font.init"); }
};
struct GUI : CGUI {
  bool init() override { return answer("gui.init"); }
  void update() override { note("gui.update"); }
  void draw() override { note("gui.draw"); }
};
struct Effect : CEffect {
  bool init() override { return answer("effect.init"); }
};
struct Webcam : CWebcam {
  void update() override { note("webcam.update"); }
};
struct Asset : CAsset {
  void update() override { note("asset.update"); }
};
struct DebugText : CApplicationUtility {
  void draw() override { note("debugText.draw"); }
};
struct Addon : CAddon {
  bool update() override { return answer("addon.update"); }
};
struct MessageBox : CMessageBox {
  // Returns a fixed 42 without running the base class, giving the caller a recognisable result.
  int32 execute() override {
    note("messageBox.execute");
    return 42;
  }
};

template <class I, class Impl>
void use(TalvoEngine::Factories& f) {
  f.set<I>([]() -> I* { return new Impl; });
}

} // namespace

// Interfaces not listed here keep the factory from EngineFactories(). A new scripted component
// needs its own line, or the engine goes on using the original.
TalvoEngine::Factories ScriptedFactories() {
  TalvoEngine::Factories f = EngineFactories();
  use<ITalvoFileMonitor, FileMonitor>(f);
  use<ITalvoConfig, Config>(f);
  use<ITalvoSplash, Splash>(f);
  use<ITalvoSIMD, SIMD>(f);
  use<ITalvoGDIPlus, GDIPlus>(f);
  use<ITalvoMF, MF>(f);
  use<ITalvoMP3, MP3>(f);
  use<ITalvoFFT, FFT>(f);
  use<ITalvoWindow, Window>(f);
  use<ITalvoClipboard, Clipboard>(f);
  use<ITalvoDialog, Dialog>(f);
  use<ITalvoIME, IME>(f);
  use<ITalvoDragdrop, Dragdrop>(f);
  use<ITalvoCursor, Cursor>(f);
  use<ITalvoProfiler, Profiler>(f);
  use<ITalvoInput, Input>(f);
  use<ITalvoKinectV1, KinectV1>(f);
  use<ITalvoKinectV2, KinectV2>(f);
  use<ITalvoTobiiEyeX, TobiiEyeX>(f);
  use<ITalvoSound, Sound>(f);
  use<ITalvoMediaPlayer, MediaPlayer>(f);
  use<ITalvoGraphics, Graphics>(f);
  use<ITalvoRenderer2D, Renderer2D>(f);
  use<ITalvoFont, Font>(f);
  use<ITalvoGUI, GUI>(f);
  use<ITalvoEffect, Effect>(f);
  use<ITalvoWebcam, Webcam>(f);
  use<ITalvoAsset, Asset>(f);
  use<ITalvoApplicationUtility, DebugText>(f);
  use<ITalvoAddon, Addon>(f);
  use<ITalvoMessageBox, MessageBox>(f);
  return f;
}

TalvoEngine::Factories RealWindowFactories() {
  // The set() calls must come after this, since they replace the scripted window and graphics.
  // Entries such as "window.init" and "graphics.init" are written by the replaced classes, so a
  // run with these factories does not match StartupCalls().
  TalvoEngine::Factories f = ScriptedFactories();
  f.set<ITalvoCommandLine>([]() -> ITalvoCommandLine* { return new CCommandLine({u"numori"}); });
  f.set<ITalvoWindow>([]() -> ITalvoWindow* { return new CWindow; });
  f.set<ITalvoGraphics>([]() -> ITalvoGraphics* { return new AnySizeGraphics; });
  return f;
}

// The strings must equal those in the overrides above, and the order is part of the expectation.
// "splash.start" is the one entry that cannot be scripted to fail, as it comes from note().
// Components without an init override here, such as the webcam or the 2D renderer, have no entry.
const std::vector<std::string>& StartupCalls() {
  static const std::vector<std::string> calls = {
      "fileMonitor.init", "config.init",      "splash.start",  "simd.init",      "gdiplus.init",  "mf.init",
      "mp3.init",         "fft.init",         "window.init",   "clipboard.init", "dialog.init",   "ime.init",
      "dragdrop.init",    "cursor.init",      "profiler.init", "input.init",     "kinectV1.init", "kinectV2.init",
      "sound.init",       "mediaPlayer.init", "graphics.init", "font.init",      "gui.init",      "effect.init",
  };
  return calls;
}

} // namespace tlv::test
