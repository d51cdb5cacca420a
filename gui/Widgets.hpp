#pragma once
// Widgets of GUI windows: static texts, push buttons and line breaks. A window lays them out
// by their sizes and updates and draws them every frame.
#include "core/Geometry.hpp"
#include "core/String.hpp"
#include "gui/GUIStyle.hpp"

namespace tlv {

// What a window hands each widget it updates or draws.
struct WidgetState {
  Point position;   // top-left of the widget's slot
  Size contentSize; // of the window's content area
  bool showBoxes = false;
  bool enabled = true; // the window's enabled flag
};

class IWidget {
public:
  explicit IWidget(const WidgetStyle& style) : style_(style) {}
  virtual ~IWidget() = default;
  // "Text", "Button" or "NewLine".
  virtual const String& getType() const = 0;
  // The size the layout reserves.
  virtual Size getSize() const = 0;
  virtual bool newLineBefore() const = 0;
  virtual bool newLineAfter() const = 0;
  virtual void update(const WidgetState& state) = 0;
  virtual void draw(const WidgetState& state) const = 0;

  WidgetStyle& style() noexcept { return style_; }
  const WidgetStyle& style() const noexcept { return style_; }

  // For the slot at `slot` and a content of `content`: the whole box, the content and the
  // box inside the paddings.
  Rect outerBox(const Point& slot, const Size& content) const;
  Rect contentBox(const Point& slot, const Size& content) const;
  Rect insetBox(const Point& slot, const Size& content) const;

protected:
  // The outer box red, the inset box green and the content box blue, one pixel inside each.
  void drawBoxes(const Point& slot, const Size& content) const;

  WidgetStyle style_;
};

class GUIText final : public IWidget {
public:
  static const String& TypeName();

  explicit GUIText(const String& text, const WidgetStyle& style = WidgetStyle());
  const String& getType() const override { return TypeName(); }
  Size getSize() const override;
  bool newLineBefore() const override { return false; }
  bool newLineAfter() const override { return false; }
  void update(const WidgetState&) override {}
  void draw(const WidgetState& state) const override;

  String& text() noexcept { return text_; }

private:
  Size contentSize() const;

  String text_;
};

class GUIButton final : public IWidget {
public:
  static const String& TypeName();

  explicit GUIButton(const String& label = String(), bool enabled = true, const WidgetStyle& style = WidgetStyle());
  const String& getType() const override { return TypeName(); }
  Size getSize() const override;
  bool newLineBefore() const override { return false; }
  bool newLineAfter() const override { return false; }
  void update(const WidgetState& state) override;
  void draw(const WidgetState& state) const override;

  // Changes apply from the next update.
  bool& enabled() noexcept { return enabled_; }
  String& label() noexcept { return label_; }

  double highlight() const noexcept { return highlight_; }
  // The left button went down on the face and is still held.
  bool pressed() const noexcept { return pressed_; }
  bool mouseOver() const noexcept { return mouseOver_; }
  // True in the one frame in which a press on the face was released over it.
  bool pushed() const noexcept { return pushed_; }

private:
  // The face: width (set, or 2.5 font heights plus the label) by 1.2 label heights.
  Size faceSize() const;

  double highlight_ = 0.0;
  bool pressed_ = false;
  bool mouseOver_ = false;
  bool pushed_ = false;
  bool enabled_ = true;
  String label_;
};

class GUINewLine final : public IWidget {
public:
  static const String& TypeName();

  GUINewLine() : IWidget(WidgetStyle()) {}
  const String& getType() const override { return TypeName(); }
  // No width; the height of its font.
  Size getSize() const override;
  bool newLineBefore() const override { return false; }
  bool newLineAfter() const override { return true; }
  void update(const WidgetState&) override {}
  void draw(const WidgetState&) const override {}
};

} // namespace tlv
