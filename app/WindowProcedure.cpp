/*
 * Translates window events into calls on the engine's components and into exit-event bits.
 * MainWindowProc passes each event with a shared EngineTarget to handleWindowEvent, which picks
 * the calls by event type. EngineTarget then looks up the component and forwards the call, or
 * drops it if the component is absent. The bits are only collected here; whether they end the
 * application is decided by the system component's exit check.
 */
#include "app/WindowProcedure.hpp"

#include "app/CDragdrop.hpp"
#include "app/CSystem.hpp"
#include "app/CWindow.hpp"
#include "app/System.hpp"
#include "input/CCursor.hpp"
#include "input/CIME.hpp"
#include "input/CInput.hpp"
#include "media/CMediaPlayer.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/KeyTable.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::detail {

namespace {

using platform::window::EventType;

// The engine's components. The input, IME and cursor operations are reached when their
// component offers them (those components are being built).
class EngineTarget final : public WindowProcedureTarget {
public:
  // Like the other forwarding methods here, this looks the component up on every call and does not
  // keep the pointer. Components disappear one by one at shutdown while window events may still
  // arrive, so the null check is needed.
  void addEvents(int32 bits) override {
    if (ITalvoSystem* s = TalvoEngine::GetSystem()) s->addEvents(bits);
  }
  void onResized() override {
    if (ITalvoWindow* w = TalvoEngine::GetWindow()) w->onResized();
  }
  void onDisplayChanged() override {
    if (ITalvoWindow* w = TalvoEngine::GetWindow()) w->onDisplayChanged();
  }
  void onChar(uint32 character) override {
    // Narrowing loses nothing for callers in this file, which pass single UTF-16 units.
    if (ITalvoInput* i = TalvoEngine::GetInput()) i->onChar(static_cast<char16_t>(character));
  }
  void onKeyDown(int32 code, bool ctrl) override {
    if (ITalvoInput* i = TalvoEngine::GetInput()) i->onKeyDown(code, ctrl);
  }
  void onMouseWheel(int32 step) override {
    if (ITalvoInput* i = TalvoEngine::GetInput()) i->onMouseWheel(step);
  }
  void onMouseHWheel(int32 step) override {
    if (ITalvoInput* i = TalvoEngine::GetInput()) i->onMouseHWheel(step);
  }
  void onTouch(const platform::window::TouchRecord* records, int32 count) override {
    if (ITalvoInput* i = TalvoEngine::GetInput()) i->onTouch(records, static_cast<uint32>(count));
  }
  void onDeviceChange() override {
    if (ITalvoInput* i = TalvoEngine::GetInput()) i->onDeviceChange();
  }
  void updateCompositionWindow() override {
    if (ITalvoIME* ime = TalvoEngine::GetIME()) ime->updateCompositionWindow();
  }
  void applySystemCursor() override {
    if (ITalvoCursor* c = TalvoEngine::GetCursor()) c->applySystemCursor();
  }
  void onDropFiles(const Array<String>& paths, const Point& point) override {
    if (ITalvoDragdrop* d = TalvoEngine::GetDragdrop()) d->onDropFiles(paths, point);
  }
  void handleMediaEvent(std::uintptr_t payload) override {
    if (ITalvoMediaPlayer* m = TalvoEngine::GetMediaPlayer()) m->handleEvent(payload);
  }
  // Goes straight to the platform layer, so it works without any component.
  void setCapture(bool capture) override { platform::window::CaptureMouse(capture); }

private:
  // Calls `fn` on the component when the call is well-formed for it.
  template <class C, class F>
  static void call(C* component, F fn) {
    if constexpr (std::is_invocable_v<F, C*>) {
      if (component) fn(component);
    }
  }
};

} // namespace

// Holds no state and reaches everything through the target, so it can run against a substitute
// target without an engine.
void handleWindowEvent(const platform::window::Event& e, WindowProcedureTarget& target) {
  namespace vk = platform::window::vk;
  switch (e.type) {
  case EventType::Close: target.addEvents(ExitEvent::CloseButton); break;
  case EventType::Size:
    // Restored or maximised; a minimised window keeps its buffers.
    if (e.code == 0 || e.code == 2) target.onResized();
    break;
  case EventType::FocusLost: target.addEvents(ExitEvent::Unfocus); break;
  case EventType::CursorOnClient: target.applySystemCursor(); break;
  case EventType::DisplayChanged: target.onDisplayChanged(); break;
  case EventType::KeyDown:
    // Only the key call is held back for auto-repeat. The exit bits below are added for repeats
    // too.
    if (!e.repeat) target.onKeyDown(e.code, e.ctrl);
    // System keys (Alt, F10, anything with Alt held) end nothing.
    if (e.system) break;
    // Escape counts as any key as well: 0x02 | 0x20 gives 0x22, so a mask with either bit reacts
    // to it.
    if (e.code == vk::Escape)
      target.addEvents(ExitEvent::EscapeKey | ExitEvent::AnyKey);
    else if (e.code >= 8)
      target.addEvents(ExitEvent::AnyKey);
    break;
  case EventType::Text:
    // A character outside the basic plane arrives as two calls, one per surrogate.
    for (const char16_t unit : e.text) target.onChar(unit);
    break;
  case EventType::CompositionStart: target.updateCompositionWindow(); break;
  case EventType::MouseDown:
    if (e.code == 1) target.addEvents(ExitEvent::LeftClick);
    if (e.code == 2) target.addEvents(ExitEvent::RightClick);
    // Done for every button, not just the two with exit bits, so that a drag leaving the window
    // still reports its release.
    target.setCapture(true);
    break;
  case EventType::MouseUp: target.setCapture(false); break;
  // Only the sign counts: -120 and -240 both give 1, and 120 gives -1. The horizontal wheel below
  // uses the opposite signs.
  case EventType::Wheel: target.onMouseWheel(e.code < 0 ? 1 : -1); break;
  case EventType::HWheel: target.onMouseHWheel(e.code < 0 ? -1 : 1); break;
  case EventType::DeviceChanged: target.onDeviceChange(); break;
  case EventType::DropFiles: target.onDropFiles(e.paths, e.point); break;
  case EventType::Touch:
    // An empty list is skipped, so the target can rely on at least one record.
    if (!e.touches.empty()) target.onTouch(e.touches.data(), static_cast<int32>(e.touches.size()));
    break;
  case EventType::App: target.handleMediaEvent(e.payload); break;
  default: break;
  }
}

void MainWindowProc(const platform::window::Event& event) {
  // Made on the first event and shared by all later ones; it has no fields.
  static EngineTarget engine;
  handleWindowEvent(event, engine);
}

} // namespace tlv::detail
