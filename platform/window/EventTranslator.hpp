#pragma once
// SDL events to neutral events: keys through the key table, control characters from key-downs,
// text in UTF-16 units, wheel signs, touch records, and a drop bracket made into one event.
#include <functional>
#include <vector>

#include "platform/window/Events.hpp"
#include "platform/window/TouchContacts.hpp"

union SDL_Event;

namespace tlv::platform::window {

class EventTranslator {
public:
  struct Context {
    // The cursor in client coordinates (the drop point).
    std::function<Point()> cursorInClient;
    // The client area on the screen (touch positions are relative to it).
    std::function<Rect()> clientArea;
    // SDL's event type of application events (0: none registered).
    std::uint32_t appEventType = 0;
  };

  explicit EventTranslator(Context context);

  // The neutral events of one SDL event (none, one or several).
  std::vector<Event> translate(const SDL_Event& e);

private:
  struct Steps; // the handler of each kind of SDL event

  Context context_;
  bool dropping_ = false;
  std::vector<String> dropped_;
  bool composing_ = false;
  TouchContacts touches_;
};

} // namespace tlv::platform::window
