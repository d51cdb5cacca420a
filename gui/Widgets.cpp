/*
 * Computes widget sizes and boxes, draws texts and buttons, and turns mouse input into button
 * states. Texts and buttons measure their content, and the shared box methods add margins and
 * paddings, so layout, hit test and drawing agree on one geometry. A button's update must run
 * before its draw in a frame, because draw only reads the flags and the highlight that update
 * leaves.
 */
#include "gui/Widgets.hpp"

#include <algorithm>

#include "core/RoundRect.hpp"
#include "input/Key.hpp"

namespace tlv {

namespace {

constexpr Color Black(0, 0, 0, 255);

struct Margins {
  int32 top, right, bottom, left;
};

// Only margins are clamped; paddings go into the boxes as they are.
Margins clampedMargins(const Padding& m) {
  return {std::max(m.top, 0), std::max(m.right, 0), std::max(m.bottom, 0), std::max(m.left, 0)};
}

RoundRect rounded(const Rect& r, double radius) {
  return RoundRect{double(r.x), double(r.y), double(r.w), double(r.h), radius};
}

} // namespace

// With no margins, paddings of 5 and a 40 x 20 content, the box is 50 x 30.
Rect IWidget::outerBox(const Point& slot, const Size& content) const {
  const Margins m = clampedMargins(style_.margin);
  const Padding& p = style_.padding;
  return {slot.x, slot.y, m.left + m.right + p.left + p.right + content.width,
          m.top + m.bottom + p.top + p.bottom + content.height};
}

Rect IWidget::contentBox(const Point& slot, const Size& content) const {
  const Margins m = clampedMargins(style_.margin);
  return {slot.x + m.left + style_.padding.left, slot.y + m.top + style_.padding.top, content.width, content.height};
}

// This is the outer box shrunk by the paddings, so margins count in its size but not in its
// corner.
Rect IWidget::insetBox(const Point& slot, const Size& content) const {
  const Margins m = clampedMargins(style_.margin);
  return {slot.x + style_.padding.left, slot.y + style_.padding.top, m.left + m.right + content.width,
          m.top + m.bottom + content.height};
}

void IWidget::drawBoxes(const Point& slot, const Size& content) const {
  outerBox(slot, content).drawFrame(1.0, 0.0, Color(255, 0, 0, 255));
  insetBox(slot, content).drawFrame(1.0, 0.0, Color(0, 127, 0, 255));
  contentBox(slot, content).drawFrame(1.0, 0.0, Color(0, 0, 127, 255));
}

// This string is also the lookup key of GUI::widget, which casts the result without a check, so
// each widget class needs its own name.
const String& GUIText::TypeName() {
  static const String name(u"Text");
  return name;
}

GUIText::GUIText(const String& text, const WidgetStyle& style) : IWidget(style), text_(text) {}

Size GUIText::contentSize() const {
  const Rect r = style_.font.region(text_);
  return {style_.width ? *style_.width : r.w, r.h};
}

Size GUIText::getSize() const {
  const Rect r = outerBox({}, contentSize());
  return {r.w, r.h};
}

void GUIText::draw(const WidgetState& state) const {
  const Size content = contentSize();
  const Rect box = contentBox(state.position, content);
  const int32 textWidth = style_.font.region(text_).w;
  const int32 align = style_.textAlign.value_or(0);
  // In a box of 100, a text of 60 starts at 0 (left), 20 (centred) or 40 (right). When the text is
  // wider than a set width, the last two shifts are negative and it starts left of the box.
  const int32 dx = align == 2 ? (box.w - textWidth) / 2 : align == 1 ? box.w - textWidth : 0;
  if (style_.background.color) box.draw(*style_.background.color);
  style_.font.draw(text_, Vec2{double(box.x + dx), double(box.y)}, style_.color.value_or(Black), 1.0);
  if (state.showBoxes) drawBoxes(state.position, content);
}

const String& GUIButton::TypeName() {
  static const String name(u"Button");
  return name;
}

GUIButton::GUIButton(const String& label, bool enabled, const WidgetStyle& style)
    : IWidget(style), enabled_(enabled), label_(label) {}

Size GUIButton::faceSize() const {
  const Rect r = style_.font.region(label_);
  // With a font height of 20 and a label of 60 x 21, the face is 110 x 25, fractions being cut.
  const int32 w = style_.width ? *style_.width : static_cast<int32>(style_.font.height() * 2.5 + r.w);
  return {w, static_cast<int32>(r.h * 1.2)};
}

Size GUIButton::getSize() const {
  const Rect r = outerBox({}, faceSize());
  return {r.w, r.h};
}

void GUIButton::update(const WidgetState& state) {
  const Rect face = contentBox(state.position, faceSize());
  const bool live = state.enabled && enabled_;
  mouseOver_ = live && face.mouseOver();
  // Reads pressed_ as the last update left it; the lines below clear it once the button is up, so
  // moving this after them would lose the release.
  pushed_ = live && pressed_ && face.leftReleased();
  if (enabled_ && face.leftClicked())
    pressed_ = true;
  else if (!(live && MouseL.pressed()))
    pressed_ = false;

  // Rises by 0.25 a frame to 1 while held on the face, settles at 0.4 if the pointer leaves while
  // held, stays at 0.2 or less on hover, and otherwise falls by 0.08 to 0.
  if (!live)
    highlight_ = 0.0;
  else if (pressed_ && face.leftPressed())
    highlight_ = std::min(highlight_ + 0.25, 1.0);
  else if (mouseOver_)
    highlight_ = std::min(highlight_ + 0.04, 0.2);
  else if (pressed_)
    highlight_ = std::max(highlight_ - 0.1, 0.4);
  else
    highlight_ = std::max(highlight_ - 0.08, 0.0);
}

void GUIButton::draw(const WidgetState& state) const {
  const Size content = faceSize();
  const Rect face = contentBox(state.position, content);
  const RoundRect shape = rounded(face, 7.0);
  const Rect labelRect = style_.font.region(label_);
  const Vec2 labelPos{double(face.x + (face.w - labelRect.w) / 2), double(face.y + (face.h - labelRect.h) / 2)};
  if (!enabled_) {
    shape.draw(Color(255, 255, 255, 255));
    shape.drawFrame(0.5, 0.5, Color(192, 192, 192, 255));
    style_.font.draw(label_, labelPos, Color(216, 216, 216, 255), 1.0);
  } else {
    const double h = highlight_;
    if (!pressed_)
      Rect{face.x + 1, face.y, face.w - 2, face.h}.drawShadow({0.0, 3.2}, 7.0, -2.0, ColorF(0.0, 0.0, 0.0, 0.5));
    shape.draw(Color(ColorF(1.0 - 0.6 * h, 1.0 - 0.3 * h, 1.0 - 0.05 * h, 1.0)));
    shape.drawFrame(0.5, 0.5, Color(ColorF(0.66 - 0.15 * h, 0.66 + 0.15 * h, 0.66 + 0.3 * h, 1.0)));
    style_.font.draw(label_, labelPos, style_.color.value_or(Black), 1.0);
  }
  if (state.showBoxes) drawBoxes(state.position, content);
}

const String& GUINewLine::TypeName() {
  static const String name(u"NewLine");
  return name;
}

Size GUINewLine::getSize() const { return {0, style_.font.height()}; }

} // namespace tlv
