#pragma once
// tlv::GUI: a small window of widgets that the engine lays out, updates and draws every frame.
// Copies share one window; the null GUI (id 0) stays empty and is never drawn.
#include <memory>

#include "gui/GUIStyle.hpp"
#include "gui/Widgets.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class ITalvoGUI;

// A typed view of a widget found by name; a missing one reads as a default widget of its kind
// (a button that is never pushed).
template <class W>
class WidgetHandle {
public:
  explicit WidgetHandle(std::shared_ptr<W> widget) : widget_(widget ? std::move(widget) : std::make_shared<W>()) {}

  W* operator->() const noexcept { return widget_.get(); }
  W& operator*() const noexcept { return *widget_; }
  bool pushed() const requires requires(const W& w) { w.pushed(); }
  { return widget_->pushed(); }

private:
  std::shared_ptr<W> widget_;
};

class GUI {
public:
  struct Handle {
    using Component = ITalvoGUI;
  };

  // The null GUI.
  GUI();
  explicit GUI(const GUIStyle& style);

  uint32 id() const noexcept { return handle_ ? handle_->id() : 0; }
  bool isEmpty() const noexcept { return id() == 0; }

  void add(const String& name, const std::shared_ptr<IWidget>& widget) const;
  void add(const std::shared_ptr<IWidget>& widget) const { add(String(), widget); }
  // Adds the widget, then a line break.
  void addln(const String& name, const std::shared_ptr<IWidget>& widget) const;
  void addln(const std::shared_ptr<IWidget>& widget) const { addln(String(), widget); }

  // The first widget of the type named so (exact names); empty when there is none.
  std::shared_ptr<IWidget> widget(const String& type, const String& name) const;
  template <class W>
  WidgetHandle<W> widget(const String& name) const {
    return WidgetHandle<W>(std::static_pointer_cast<W>(widget(W::TypeName(), name)));
  }

  String title() const;
  // Without its control characters; shows the title bar.
  void setTitle(const String& text) const;
  Point pos() const;
  void setPos(const Point& pos) const;
  // Puts the window's middle at `center`.
  void setCenter(const Point& center) const;
  Rect rect() const;
  GUIStyle& style() const;

  // Becomes the null GUI.
  void release();

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
