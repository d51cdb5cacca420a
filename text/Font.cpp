/*
 * Forwards each call on a font handle to the engine's font component, passing the handle's id.
 * When the engine has no component, drawing and measuring return an empty rectangle at the given
 * position and the counts and heights are 0. Drawable strings add a stored text and go through the
 * same draw call.
 */
#include "text/Font.hpp"

#include <utility>

#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

namespace tlv {

namespace {

using Holder = TalvoHandle<Font::Handle>;

ITalvoFont* component() { return TalvoEngine::GetFont(); }

} // namespace

Font::Font() : handle_(Holder::Make(0)) {}

Font::Font(int32 size, const String& name, FontStyle style) {
  ITalvoFont* fonts = component();
  // Without a component the handle gets id 0, the same id a refused creation returns.
  handle_ = Holder::Make(fonts ? fonts->create(name, size, style) : 0u);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetCreated();
}

int32 Font::height() const {
  ITalvoFont* fonts = component();
  return fonts ? fonts->metrics(id()).tmHeight : 0;
}

DrawableString Font::operator()(const String& text) const { return DrawableString(*this, text); }

DrawableString Font::operator()(String&& text) const { return DrawableString(*this, std::move(text)); }

// The component takes the line spacing before the colour, the reverse of the order here.
RectF Font::draw(const String& text, const Vec2& pos, const Color& color, double lineSpacing) const {
  ITalvoFont* fonts = component();
  return fonts ? fonts->draw(id(), text, pos, lineSpacing, color) : RectF{pos.x, pos.y, 0.0, 0.0};
}

RectF Font::drawAt(const String& text, const Vec2& center, const Color& color, double lineSpacing) const {
  ITalvoFont* fonts = component();
  if (!fonts) return {center.x, center.y, 0.0, 0.0};
  const Rect r = fonts->region(id(), text, lineSpacing);
  // Halves are whole pixels, rounded down: a 23 x 20 text centred on (100, 50) is drawn from (89,
  // 40).
  const Point half{r.x + r.w / 2, r.y + r.h / 2};
  return fonts->draw(id(), text, center - Vec2(half), lineSpacing, color);
}

Rect Font::region(const String& text, const Point& pos, double lineSpacing) const {
  ITalvoFont* fonts = component();
  if (!fonts) return {pos.x, pos.y, 0, 0};
  Rect r = fonts->region(id(), text, lineSpacing);
  r.x += pos.x;
  r.y += pos.y;
  return r;
}

int32 Font::countFittingCharacters(const String& text, double width) const {
  ITalvoFont* fonts = component();
  return fonts ? fonts->countFittingCharacters(id(), text, width) : 0;
}

// Only this object changes; copies made earlier go on sharing the old handle.
void Font::release() { handle_ = Holder::Make(0); }

// The font is read through its pointer at draw time, so a Font released or reassigned since then
// draws the text with its new id.
RectF DrawableString::draw(const Vec2& pos, const Color& color, double lineSpacing) const {
  return font_->draw(text_, pos, color, lineSpacing);
}

RectF DrawableString::draw(double x, double y, const Color& color, double lineSpacing) const {
  return font_->draw(text_, Vec2{x, y}, color, lineSpacing);
}

} // namespace tlv
