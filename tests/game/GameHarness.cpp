/*
 * Builds an engine in a temporary working folder, steps it one System::Update at a time and
 * records what is drawn and played. The constructor sets the environment, prepares and enters the
 * folder, registers its factories, then creates and initialises the engine; a failure on the way
 * leaves ready() false. Recorders note a call and then forward it to the component they extend.
 * Drawing calls, texts included, land in one static frame that the step add-on empties at the end
 * of each update, so two harnesses alive at once would share it.
 */
#include "game/GameHarness.hpp"
#include "app/EngineFactories.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "ScopedEnv.hpp"
#include "XvfbSupport.hpp"
#include "app/Addon.hpp"
#include "app/CAddon.hpp"
#include "app/CSystem.hpp"
#include "app/CWindow.hpp"
#include "app/System.hpp"
#include "platform/window/fake/FakeWindowBackend.hpp"
#include "text/CFont.hpp"

namespace tlv::test {

void RecordingRenderer2D::addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                                          const Color& color) {
  frame.textured.push_back({texture.id(), rect, uv, color});
  CD3D11Renderer2D::addTexturedRect(texture, rect, uv, color);
}

void RecordingRenderer2D::addRect(const FloatRect& rect, const Color& color) {
  frame.rects.push_back({rect, color});
  CD3D11Renderer2D::addRect(rect, color);
}

void RecordingRenderer2D::addCircle(const Float2& center, float r, uint32 quality, const Color& color) {
  frame.circles.push_back({center, r, color});
  CD3D11Renderer2D::addCircle(center, r, quality, color);
}

// Texts go into the renderer's static frame rather than a list of their own, so the same step that
// ends the frame clears them too.
RectF RecordingFont::draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) {
  RecordingRenderer2D::frame.texts.push_back({id, text, pos, color});
  return CFont::draw(id, text, pos, lineSpacing, color);
}

std::vector<RecordingSound::Call> RecordingSound::callsOn(uint32 id) const {
  std::vector<Call> on;
  for (const Call& c : calls_)
    if (c.id == id) on.push_back(c);
  return on;
}

bool RecordingSound::play(uint32 id, double fadeSeconds) {
  // The call is noted before it is forwarded, so a play that returns false is still in the list.
  // frame_ refers to the harness's step counter: a call made before the first step is marked 0.
  calls_.push_back({Op::Play, id, {fadeSeconds}, frame_});
  return CXAudio28::play(id, fadeSeconds);
}

void RecordingSound::stop(uint32 id, double fadeSeconds) {
  calls_.push_back({Op::Stop, id, {fadeSeconds}, frame_});
  CXAudio28::stop(id, fadeSeconds);
}

void RecordingSound::setLoop(uint32 id, bool loop, int64 begin, int64 end) {
  calls_.push_back({Op::SetLoop, id, {loop ? 1.0 : 0.0, double(begin), double(end)}, frame_});
  CXAudio28::setLoop(id, loop, begin, end);
}

bool RecordingSound::playMulti(uint32 id, const Vec2& volume, double speed) {
  calls_.push_back({Op::PlayMulti, id, {volume.x, volume.y, speed}, frame_});
  return CXAudio28::playMulti(id, volume, speed);
}

std::ostream& operator<<(std::ostream& out, const RecordingSound::Call& call) {
  // Indexed by the value of Op, so the order here must follow the enum. A PlayMulti on sound 3
  // with arguments 1, 1, 2 in frame 7 prints as "playMulti(3, 1, 1, 2) in frame 7".
  static const char* const names[] = {"play", "stop", "setLoop", "playMulti"};
  out << names[static_cast<int>(call.op)] << "(" << call.id;
  for (const double a : call.args) out << ", " << a;
  return out << ") in frame " << call.frame;
}

// The harness's step at the end of every System::Update: the clock moves, a new frame begins.
class GameHarness::StepAddon final : public IAddon {
public:
  explicit StepAddon(GameHarness& harness) : harness_(harness) {}
  String name() const override { return u"GameHarness"; }
  bool init() override { return true; }
  bool update() override {
    // The real window's thread is the test's: its events are taken here, once a frame.
    if (harness_.realWindow_) PumpWindowEvents();
    // Clock and counter move before onStep runs, so the callback sees the new time and count, and
    // a sound it plays is marked with the new number.
    harness_.clock_.advance(harness_.options_.stepMs);
    ++harness_.steps_;
    const bool goOn = !harness_.onStep || harness_.onStep();
    // Emptied only after onStep has read the frame, and also when onStep asked to stop.
    RecordingRenderer2D::frame = {};
    return goOn;
  }

private:
  GameHarness& harness_;
};

std::filesystem::path GameHarness::DataFolder() { return TLV_GAME_DATA_DIR; }

GameHarness::GameHarness() : GameHarness(Options{}) {}

GameHarness::GameHarness(Options options) : options_(std::move(options)) {
  // The frame is static and outlives a harness, so what an earlier test left in it is dropped
  // here.
  RecordingRenderer2D::frame = {};
  const bool real = options_.realWindow;
  if (real && !std::getenv("DISPLAY")) return;
  for (const auto& [name, value] : {std::pair{"TLV_GPU_BACKEND", "fake"},
                                    {"TLV_UI_BACKEND", "fake"},
                                    {"TLV_AUDIO_BACKEND", "manual"},
                                    {"TLV_DEVICES_BACKEND", "fake"},
                                    {"TLV_NET_BACKEND", "fake"},
                                    {"TLV_WINDOW_BACKEND", real ? "sdl" : "fake"}})
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  if (!real) env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", nullptr));
  env_.push_back(std::make_unique<ScopedEnv>("TLV_GPU_FAKE_RECORD_ONLY", "1")); // no game test reads pixels

  // The working folder: Data/ (a link, or a copy without the chosen files) and the settings.
  std::string pattern = (std::filesystem::temp_directory_path() / "tlv-game-XXXXXX").string();
  // mkdtemp writes the real name over the X's in pattern. folder_ is set only once that succeeded,
  // so the destructor removes nothing when no folder was made.
  if (!::mkdtemp(pattern.data())) return;
  folder_ = pattern;
  std::error_code ec;
  if (options_.withoutFiles.empty()) {
    std::filesystem::create_directory_symlink(DataFolder(), folder_ / "Data", ec);
  } else {
    // Leaving files out needs a real folder of copies, as a link would show the whole of
    // DataFolder(). Names are compared without their path.
    std::filesystem::create_directory(folder_ / "Data", ec);
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder(), ec))
      if (!options_.withoutFiles.contains(entry.path().filename().string()))
        std::filesystem::copy_file(entry.path(), folder_ / "Data" / entry.path().filename(), ec);
  }
  std::filesystem::create_directory(folder_ / "Engine", ec);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the engine exists.
  std::ofstream(folder_ / "Engine" / "config.ini")
      << "[Window]\nbDisplaySplash = false\n[Sound]\nbIgnoreError = true\n";
  // Read before the change of folder, so that the destructor can go back.
  previousFolder_ = std::filesystem::current_path(ec);
  std::filesystem::current_path(folder_, ec);
  if (ec) return;

  TalvoEngine::Factories f = EngineFactories();
  // The cast gives null for any back end but the fake one, so window_ stays null with the real
  // window. Both pointers are borrowed: the harness never deletes the window.
  f.set<ITalvoWindow>([this, real]() -> ITalvoWindow* {
    auto* window = new CWindow();
    window_ = dynamic_cast<platform::window::FakeWindowBackend*>(window->backend());
    if (real) realWindow_ = window;
    return window;
  });
  f.set<ITalvoRenderer2D>([]() -> ITalvoRenderer2D* { return new RecordingRenderer2D; });
  f.set<ITalvoFont>([]() -> ITalvoFont* { return new RecordingFont; });
  f.set<ITalvoSound>([this]() -> ITalvoSound* { return sound_ = new RecordingSound(steps_); });
  // Runs after the harness's own factories are set, so a test can put its component in place of
  // one of them.
  if (options_.factories) options_.factories(f);
  engine_ = std::make_unique<TalvoEngine>(f);
  // Checks the pointer that belongs to the chosen mode before init(); without it, mouse() would
  // have no window to act on.
  if (!(real ? realWindow_ != nullptr : window_ != nullptr) || !TalvoEngine::GetSystem()->init()) return;
  ready_ = TalvoEngine::GetAddon()->add(std::make_shared<StepAddon>(*this));
  if (real) {
    pointer_ = std::make_unique<WindowPointer>(*realWindow_);
    return;
  }
  // Marks the fake window focused from the start, before a test first calls mouse().
  state_ = window_->snapshot();
  state_.focused = true;
  window_->setState(state_);
}

// The pointer goes before the engine because it was built on the engine's window. The engine goes
// while the harness's clock, counter and environment still exist, since its add-on and sound
// component hold references into the harness. The old folder is restored before the temporary one
// is deleted; remove_all removes a linked Data itself and does not follow it.
GameHarness::~GameHarness() {
  pointer_.reset();
  engine_.reset();
  std::error_code ec;
  if (!previousFolder_.empty()) std::filesystem::current_path(previousFolder_, ec);
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool GameHarness::frame(const std::function<void()>& work) {
  const bool result = System::Update();
  // The add-on has already emptied the record, so what work draws is the start of the next frame
  // and can be read from drawn() until the next step.
  if (result && work) work();
  return result;
}

bool GameHarness::frames(int n, const std::function<void()>& work) {
  for (int i = 0; i < n; ++i)
    if (!frame(work)) return false;
  return true;
}

void GameHarness::mouse(int32 x, int32 y, bool leftDown) {
  if (pointer_) {
    if (!pointer_->set({x, y}, leftDown))
      ADD_FAILURE() << "the window did not see the pointer at " << x << "," << y << (leftDown ? " held" : "");
    return;
  }
  // Starts from a fresh snapshot, so other changes to the window's state since the last call are
  // kept. With the client area at (100, 50), mouse(400, 300, true) puts the cursor at (500, 350).
  state_ = window_->snapshot();
  state_.cursor = {state_.client.x + x, state_.client.y + y};
  state_.mouseButtons = leftDown ? 1u : 0u;
  state_.keys[1] = leftDown;
  state_.focused = true;
  window_->setState(state_);
}

} // namespace tlv::test
