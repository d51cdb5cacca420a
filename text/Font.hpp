#pragma once
// tlv::Font: the handle of a font of the font component, and the text it draws. Copies share
// one id; id 0 is the null font ("Meiryo", 24), which every failed creation yields.
#include <memory>

#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/String.hpp"
#include "services/TalvoHandle.hpp"
#include "text/FontStyle.hpp"

namespace tlv {

class ITalvoFont;
class DrawableString;

// The colours and the stroke width (in pixels of the final text) of an Outline font.
struct OutlineStyle {
  Color outlineColor = Color(0, 0, 0, 255);
  Color innerColor = Color(255, 255, 255, 255);
  double width = 1.0;
};

// One cached character: its cell in the atlas and how it sits on the line.
struct GlyphInfo {
  int32 x = 0;
  int32 y = 0;
  int32 width = 0;
  int32 height = 0;
  int32 yOffset = 0;     // from the top of the line to the top of the cell
  int32 bitmapBytes = 0; // 0: nothing to draw
  int32 advance = 0;
  int32 xOffset = 0; // of the cell from the pen
};

// What a per-character callback sees and may change (position and colour).
struct GlyphDrawInfo {
  Vec2 position; // where the cell is drawn
  Vec2 origin;   // the position passed to the call
  int32 length = 0;
  int32 index = 0;
  Color color;
  char16_t character = 0;
};

class Font {
public:
  struct Handle {
    using Component = ITalvoFont;
  };

  // The null font.
  Font();
  Font(int32 size, const String& name, FontStyle style = FontStyle::Regular);

  uint32 id() const noexcept { return handle_ ? handle_->id() : 0; }
  bool isEmpty() const noexcept { return id() == 0; }
  // The cell height of the font's metrics.
  int32 height() const;

  DrawableString operator()(const String& text) const;
  // A text made for the call is kept without a copy.
  DrawableString operator()(String&& text) const;
  RectF draw(const String& text, const Vec2& pos = Vec2{}, const Color& color = Color(255, 255, 255),
             double lineSpacing = 1.0) const;
  // Draws the text with its box centred on the point.
  RectF drawAt(const String& text, const Vec2& center, const Color& color = Color(255, 255, 255),
               double lineSpacing = 1.0) const;
  Rect region(const String& text, const Point& pos = Point{}, double lineSpacing = 1.0) const;
  int32 countFittingCharacters(const String& text, double width) const;
  // Becomes the null font.
  void release();

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

// A font and a text, drawn together; it must not outlive the font.
class DrawableString {
public:
  DrawableString(const Font& font, String text) : font_(&font), text_(std::move(text)) {}

  RectF draw(const Vec2& pos = Vec2{}, const Color& color = Color(255, 255, 255), double lineSpacing = 1.0) const;
  RectF draw(double x, double y, const Color& color = Color(255, 255, 255), double lineSpacing = 1.0) const;

  const String& text() const noexcept { return text_; }

private:
  const Font* font_;
  String text_;
};

} // namespace tlv
