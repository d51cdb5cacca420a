#pragma once
// An engine for game tests on the test thread, without the window thread: the window on the
// fake window back end, graphics and the 2D renderer on the GPU fake, the real texture, sound,
// font and asset components (sound on the mixer's manual sink), the scripted UI back end, the
// fake clock and a working folder of its own that holds the build's Data/. Each frame the clock
// moves one step from an add-on at the end of tlv::System::Update, a recording 2D renderer
// keeps what the frame drew and a recording sound component what was played, in which frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "audio/CXAudio28.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "platform/os/Clock.hpp"
#include "platform/window/Backend.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

namespace tlv {
class CWindow;
}
namespace tlv::platform::window {
class FakeWindowBackend;
}

namespace tlv::test {

class ScopedEnv;
class WindowPointer;

// Forwards everything to the real renderer and keeps the frame's textured rects, filled rects
// and circles.
class RecordingRenderer2D : public CD3D11Renderer2D {
public:
  struct TexturedRect {
    uint32 texture;
    FloatRect rect;
    FloatRect uv;
    Color color;
  };
  struct FilledRect {
    FloatRect rect;
    Color color;
  };
  struct FilledCircle {
    Float2 center;
    float r;
    Color color;
  };
  struct Text {
    uint32 font;
    String text;
    Vec2 pos;
    Color color;
  };
  struct Frame {
    std::vector<TexturedRect> textured;
    std::vector<FilledRect> rects;
    std::vector<FilledCircle> circles;
    std::vector<Text> texts; // from the recording font component
  };

  // The frame being drawn since the harness's last step.
  static inline Frame frame;

  void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv, const Color& color) override;
  void addRect(const FloatRect& rect, const Color& color) override;
  void addCircle(const Float2& center, float r, uint32 quality, const Color& color) override;
};

// The real font component, keeping each text it draws in the renderer's frame record.
class RecordingFont : public CFont {
public:
  RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) override;
};

// The real sound component, keeping each play, stop, loop setting and one-shot it is asked for
// (sound id, arguments, and the harness frame it came in), then doing it.
class RecordingSound : public CXAudio28 {
public:
  enum class Op { Play, Stop, SetLoop, PlayMulti };
  // Play: {fade seconds}; Stop: {fade seconds}; SetLoop: {loop 0/1, begin, end};
  // PlayMulti: {left volume, right volume, speed}.
  struct Call {
    Op op;
    uint32 id;
    std::vector<double> args;
    int frame;
    bool operator==(const Call&) const = default;
  };

  // `frame` is the harness's frame counter, read at each call.
  explicit RecordingSound(const int& frame) : frame_(frame) {}

  const std::vector<Call>& calls() const { return calls_; }
  // The calls on one sound, in order.
  std::vector<Call> callsOn(uint32 id) const;
  void clear() { calls_.clear(); }

  bool play(uint32 id, double fadeSeconds) override;
  void stop(uint32 id, double fadeSeconds) override;
  void setLoop(uint32 id, bool loop, int64 begin, int64 end) override;
  bool playMulti(uint32 id, const Vec2& volume, double speed) override;

private:
  const int& frame_;
  std::vector<Call> calls_;
};

std::ostream& operator<<(std::ostream& out, const RecordingSound::Call& call);

class GameHarness {
public:
  struct Options {
    // Files of Data/ the working folder leaves out (Data/ is then a copy, else a link).
    std::set<std::string> withoutFiles;
    // Milliseconds the clock moves per frame.
    uint32 stepMs = 16;
    // Extra factories on top of the harness's own (a recorder of another component).
    std::function<void(TalvoEngine::Factories&)> factories;
    // The SDL window on the X server of $DISPLAY in place of the fake one: every frame pumps its
    // events on the test thread, and mouse() moves the real pointer and holds its real button.
    bool realWindow = false;
  };

  GameHarness();
  explicit GameHarness(Options options);
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // The engine started as the program starts it; false when a start-up step failed.
  bool ready() const { return ready_; }

  // One frame: tlv::System::Update() (whose add-on moves the clock one step and starts a new
  // recorded frame), then `work`. The result of tlv::System::Update().
  bool frame(const std::function<void()>& work = {});
  // Runs n frames with the same work; false as soon as one update gives false.
  bool frames(int n, const std::function<void()>& work = {});

  // Called by the add-on in every System::Update, after the clock moved and while drawn() still
  // holds the frame that just ended; false ends the loop. Lets a test drive a loop it does not
  // own (the game's Main) frame by frame.
  std::function<bool()> onStep;

  const RecordingRenderer2D::Frame& drawn() const { return RecordingRenderer2D::frame; }
  // The recording sound component (null when Options::factories put another one in its place).
  RecordingSound* sound() { return sound_; }
  platform::FakeClock& clock() { return clock_; }
  int frameCount() const { return steps_; }

  // The window's scripted state (fake window only); mouse() writes the pointer as the SDL back
  // end publishes it: the screen cursor at the client origin + (x, y), the left button's bit and
  // virtual key 1, the window focused. On the real window it warps the pointer there and holds
  // the button through XTest, and returns once the window's state shows both. Either way the
  // input component reads it in the next frame's update.
  platform::window::FakeWindowBackend& window() { return *window_; }
  void mouse(int32 x, int32 y, bool leftDown);

  const std::filesystem::path& folder() const { return folder_; }

  // The build's generated Data/ folder.
  static std::filesystem::path DataFolder();

private:
  class StepAddon;

  Options options_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::filesystem::path folder_;
  std::filesystem::path previousFolder_;
  platform::FakeClock clock_;
  std::unique_ptr<TalvoEngine> engine_;
  platform::window::FakeWindowBackend* window_ = nullptr;
  CWindow* realWindow_ = nullptr;
  std::unique_ptr<WindowPointer> pointer_;
  RecordingSound* sound_ = nullptr;
  platform::window::WindowSnapshot state_;
  bool ready_ = false;
  int steps_ = 0;
};

} // namespace tlv::test
