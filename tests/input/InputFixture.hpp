#pragma once
// An engine whose window runs on the fake window back end and whose input component runs on
// the fake devices, with a fake clock: each frame() publishes the scripted snapshot and runs
// the input update once, as the system's frame does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ScopedEnv.hpp"
#include "app/CWindow.hpp"
#include "app/EngineFactories.hpp"
#include "input/CInput.hpp"
#include "platform/devices/fake/FakeDevices.hpp"
#include "platform/os/Clock.hpp"
#include "platform/window/fake/FakeWindowBackend.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::testing {

class InputFrames : public ::testing::Test {
protected:
  using Snapshot = platform::window::WindowSnapshot;

  // Before the engine starts: what the devices and the window hold at init.
  virtual void beforeInit() {}
  // The devices back end by its table name; null: the fixture's fake (devices_).
  virtual const char* devicesBackend() const { return nullptr; }
  // Runs before each update (a test with SDL devices pumps the window thread's queue here).
  virtual void beforeUpdate() {}

  void SetUp() override {
    TalvoEngine::Factories f = EngineFactories();
    f.set<ITalvoWindow>([this]() -> ITalvoWindow* {
      test::ScopedEnv fake("TLV_WINDOW_BACKEND", "fake");
      auto* window = new CWindow();
      window_ = dynamic_cast<platform::window::FakeWindowBackend*>(window->backend());
      return window;
    });
    f.set<ITalvoInput>([this]() -> ITalvoInput* {
      if (const char* name = devicesBackend()) {
        test::ScopedEnv pick("TLV_DEVICES_BACKEND", name);
        return new CInput;
      }
      const platform::ScopedBackend<platform::devices::Backend> installed(fakeDevices_);
      return new CInput;
    });
    engine_ = std::make_unique<TalvoEngine>(f);
    state_.exists = true;
    state_.visible = true;
    state_.focused = true;
    state_.client = {100, 200, 640, 480};
    state_.cursor = {150, 250};
    window_->setState(state_);
    beforeInit();
    input().init();
  }

  void TearDown() override { engine_.reset(); }

  CInput& input() { return *static_cast<CInput*>(TalvoEngine::GetInput()); }
  const KeyboardState& keys() { return input().getKeyboard(); }
  const CursorState& cursor() { return input().getCursorState(); }

  // Publishes the snapshot after `edit`, lets `ms` pass and runs one update.
  void frame(const std::function<void(Snapshot&)>& edit = {}, std::uint64_t ms = 16) {
    if (edit) edit(state_);
    window_->setState(state_);
    clock_.advance(ms);
    beforeUpdate();
    input().update();
  }

  // The cursor at (x, y) in client coordinates.
  static std::function<void(Snapshot&)> cursorAt(int32 x, int32 y) {
    return [x, y](Snapshot& s) { s.cursor = {s.client.x + x, s.client.y + y}; };
  }

  // A catalogue message logged with exactly these arguments.
  bool logged(MessageID id, const std::vector<String>& args = {}) const {
    for (const auto& e : log_.entries())
      if (e.message == id && e.args == args) return true;
    return false;
  }

  platform::FakeClock clock_;
  detail::LogRecorder log_;
  platform::devices::FakeDevices fakeDevices_;
  std::unique_ptr<TalvoEngine> engine_;
  platform::window::FakeWindowBackend* window_ = nullptr;
  platform::devices::FakeDevices* devices_ = &fakeDevices_;
  Snapshot state_;
};

} // namespace tlv::testing
