#pragma once
// Components that record the engine's calls in one shared log and answer as scripted.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/CD3D11.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {

class CallLog {
public:
  void add(const std::string& call);
  std::vector<std::string> calls() const;
  void clear();
  // Clears the calls and the scripted answers.
  void reset();

  // Scripted answers of calls that return bool.
  void setResult(const std::string& call, bool result);
  bool result(const std::string& call, bool unset = true) const;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, bool> results_;
};

CallLog& Calls();

// Factories whose system-facing components record into Calls(): file monitor, configuration,
// splash, SIMD, GDI+, media framework, MP3, FFT, window, clipboard, dialog, IME, drag-and-drop,
// cursor, profiler, input, Kinect v1 and v2, eye tracker, sound, media player, graphics, font,
// GUI, effect, webcam, asset, debug text, add-on, notifier and message box.
TalvoEngine::Factories ScriptedFactories();

// The start-up steps' calls in order, as recorded.
const std::vector<std::string>& StartupCalls();

// Graphics without a device that takes every size: a real window's engine run that draws nothing.
struct AnySizeGraphics : CD3D11 {
  bool init() override { return true; }
  bool flush() override { return true; }
  bool present() override { return true; }
  bool clear() override { return true; }
  bool resizeBuffers(const Size&) override { return true; }
};

// ScriptedFactories with the command line "numori", the real window and AnySizeGraphics.
TalvoEngine::Factories RealWindowFactories();

} // namespace tlv::test
