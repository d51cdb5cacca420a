/*
 * Forwards window operations to the engine's GUI component, naming the window by its id, while the
 * component holds the window itself. Without a component, setters do nothing and getters return
 * empty values, so callers need no check of their own.
 */
#include "gui/GUI.hpp"

#include "gui/CGUI.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

using Holder = TalvoHandle<GUI::Handle>;

ITalvoGUI* component() { return TalvoEngine::GetGUI(); }

// One style shared by all windows while no component exists; what a caller writes to it stays for
// the next.
GUIStyle& detachedStyle() {
  static GUIStyle style;
  return style;
}

} // namespace

GUI::GUI() : handle_(Holder::Make(0)) {}

GUI::GUI(const GUIStyle& style) {
  ITalvoGUI* gui = component();
  handle_ = Holder::Make(gui ? gui->create() : 0u);
  // id() reads the handle, so the handle must be set first.
  if (gui && id() != 0) gui->style(id()) = style;
}

void GUI::add(const String& name, const std::shared_ptr<IWidget>& widget) const {
  if (ITalvoGUI* gui = component()) gui->add(id(), name, widget);
}

void GUI::addln(const String& name, const std::shared_ptr<IWidget>& widget) const {
  add(name, widget);
  add(String(), std::make_shared<GUINewLine>());
}

std::shared_ptr<IWidget> GUI::widget(const String& type, const String& name) const {
  ITalvoGUI* gui = component();
  return gui ? gui->widget(id(), type, name) : nullptr;
}

String GUI::title() const {
  ITalvoGUI* gui = component();
  return gui ? gui->title(id()) : String();
}

void GUI::setTitle(const String& text) const {
  if (ITalvoGUI* gui = component()) gui->setTitle(id(), text);
}

Point GUI::pos() const {
  ITalvoGUI* gui = component();
  return gui ? gui->pos(id()) : Point{};
}

void GUI::setPos(const Point& pos) const {
  if (ITalvoGUI* gui = component()) gui->setPos(id(), pos);
}

// For centre (100, 80) and a 60 x 41 window, the corner goes to (70, 60).
void GUI::setCenter(const Point& center) const {
  const Rect r = rect();
  setPos({center.x - r.w / 2, center.y - r.h / 2});
}

Rect GUI::rect() const {
  ITalvoGUI* gui = component();
  return gui ? gui->rect(id()) : Rect{};
}

GUIStyle& GUI::style() const {
  ITalvoGUI* gui = component();
  return gui ? gui->style(id()) : detachedStyle();
}

void GUI::release() { handle_ = Holder::Make(0); }

} // namespace tlv
