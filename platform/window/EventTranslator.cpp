#include "platform/window/EventTranslator.hpp"

#include <SDL.h>

#include <cmath>

#include "core/TextConversion.hpp"
#include "platform/window/KeyTable.hpp"

namespace tlv::platform::window {

namespace {

Event make(EventType type, std::uint32_t native) {
  Event e;
  e.type = type;
  e.native = native;
  return e;
}

// The character a key-down makes that SDL delivers no text for; 0 for none.
char16_t controlCharacter(const SDL_Keysym& key) {
  if (key.mod & KMOD_ALT) return 0;
  switch (key.scancode) {
  case SDL_SCANCODE_BACKSPACE: return 8;
  case SDL_SCANCODE_TAB: return 9;
  case SDL_SCANCODE_RETURN:
  case SDL_SCANCODE_RETURN2:
  case SDL_SCANCODE_KP_ENTER: return 13;
  case SDL_SCANCODE_ESCAPE: return 27;
  default: break;
  }
  if ((key.mod & KMOD_CTRL) && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
    return static_cast<char16_t>(1 + (key.scancode - SDL_SCANCODE_A));
  return 0;
}

std::int32_t sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace

EventTranslator::EventTranslator(Context context) : context_(std::move(context)) {}

std::vector<Event> EventTranslator::translate(const SDL_Event& e) {
  std::vector<Event> out;
  switch (e.type) {
  case SDL_QUIT: out.push_back(make(EventType::Quit, e.type)); break;

  case SDL_WINDOWEVENT: {
    const auto add = [&](EventType type, std::int32_t code = 0) {
      Event n = make(type, e.type);
      n.code = code;
      out.push_back(std::move(n));
    };
    switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE: add(EventType::Close); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED: add(EventType::Size, 0); break;
    case SDL_WINDOWEVENT_MINIMIZED: add(EventType::Size, 1); break;
    case SDL_WINDOWEVENT_MAXIMIZED: add(EventType::Size, 2); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: add(EventType::FocusLost); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: add(EventType::FocusGained); break;
    case SDL_WINDOWEVENT_ENTER: add(EventType::CursorOnClient); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: add(EventType::DisplayChanged); break;
    default: out.push_back(make(EventType::Other, e.type)); break;
    }
    break;
  }
  case SDL_DISPLAYEVENT: out.push_back(make(EventType::DisplayChanged, e.type)); break;

  case SDL_KEYDOWN:
  case SDL_KEYUP: {
    const SDL_Keysym& key = e.key.keysym;
    Event n = make(e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp, e.type);
    n.side = VirtualKeyOfScancode(key.scancode);
    n.code = GenericVirtualKey(n.side);
    n.system = n.code == vk::Menu || n.code == vk::F10 || (key.mod & KMOD_ALT) != 0;
    n.ctrl = (key.mod & KMOD_CTRL) != 0;
    n.repeat = e.key.repeat != 0;
    out.push_back(std::move(n));
    if (e.type == SDL_KEYDOWN) {
      if (const char16_t c = controlCharacter(key)) {
        Event t = make(EventType::Text, e.type);
        t.text = String(1, c);
        out.push_back(std::move(t));
      }
    }
    break;
  }
  case SDL_TEXTINPUT: {
    composing_ = false;
    Event t = make(EventType::Text, e.type);
    t.text = FromUTF8(e.text.text);
    if (!t.text.empty()) out.push_back(std::move(t));
    break;
  }
  case SDL_TEXTEDITING: {
    const bool active = e.edit.text[0] != 0;
    if (active && !composing_) out.push_back(make(EventType::CompositionStart, e.type));
    composing_ = active;
    break;
  }

  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    std::int32_t button = 0;
    if (e.button.button == SDL_BUTTON_LEFT)
      button = 1;
    else if (e.button.button == SDL_BUTTON_RIGHT)
      button = 2;
    else if (e.button.button == SDL_BUTTON_MIDDLE)
      button = 3;
    if (button == 0) {
      out.push_back(make(EventType::Other, e.type));
      break;
    }
    Event n = make(e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp, e.type);
    n.code = button;
    n.point = {e.button.x, e.button.y};
    out.push_back(std::move(n));
    break;
  }
  case SDL_MOUSEWHEEL: {
    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    const float dy = (e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y)) * flip;
    const float dx = (e.wheel.preciseX != 0 ? e.wheel.preciseX : static_cast<float>(e.wheel.x)) * flip;
    if (sign(dy) != 0) {
      Event n = make(EventType::Wheel, e.type);
      n.code = sign(dy);
      out.push_back(std::move(n));
    }
    if (sign(dx) != 0) {
      Event n = make(EventType::HWheel, e.type);
      n.code = sign(dx);
      out.push_back(std::move(n));
    }
    break;
  }

  case SDL_FINGERDOWN:
  case SDL_FINGERUP:
  case SDL_FINGERMOTION: {
    const Rect area = context_.clientArea ? context_.clientArea() : Rect{};
    const std::uint32_t change = e.type == SDL_FINGERDOWN ? TouchDown : e.type == SDL_FINGERUP ? TouchUp : TouchMove;
    Event n = make(EventType::Touch, e.type);
    n.touches = touches_.change(
        static_cast<std::uint64_t>(e.tfinger.touchId), static_cast<std::uint32_t>(e.tfinger.fingerId), change,
        static_cast<std::int32_t>(std::lround((area.x + e.tfinger.x * area.w) * 100.0)),
        static_cast<std::int32_t>(std::lround((area.y + e.tfinger.y * area.h) * 100.0)), e.tfinger.timestamp);
    if (!n.touches.empty()) out.push_back(std::move(n));
    break;
  }

  case SDL_DROPBEGIN:
    dropping_ = true;
    dropped_.clear();
    break;
  case SDL_DROPFILE:
    dropping_ = true;
    if (e.drop.file) dropped_.push_back(FromUTF8(e.drop.file));
    break;
  case SDL_DROPTEXT: break;
  case SDL_DROPCOMPLETE: {
    if (!dropped_.empty()) {
      Event n = make(EventType::DropFiles, e.type);
      n.paths = std::move(dropped_);
      n.point = context_.cursorInClient ? context_.cursorInClient() : Point{};
      out.push_back(std::move(n));
    }
    dropped_.clear();
    dropping_ = false;
    break;
  }

  case SDL_JOYDEVICEADDED:
  case SDL_JOYDEVICEREMOVED:
  case SDL_CONTROLLERDEVICEADDED:
  case SDL_CONTROLLERDEVICEREMOVED:
  case SDL_AUDIODEVICEADDED:
  case SDL_AUDIODEVICEREMOVED: out.push_back(make(EventType::DeviceChanged, e.type)); break;

  default:
    if (context_.appEventType != 0 && e.type == context_.appEventType) {
      Event n = make(EventType::App, e.type);
      n.payload = reinterpret_cast<std::uintptr_t>(e.user.data1);
      out.push_back(std::move(n));
    } else {
      out.push_back(make(EventType::Other, e.type));
    }
    break;
  }
  return out;
}

} // namespace tlv::platform::window
