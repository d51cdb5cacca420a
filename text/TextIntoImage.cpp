// Text into images: paint blends glyphs over the pixels, overwrite replaces each character's
// box. Glyphs come straight from the font layer; no atlas or cache is touched.
#include <algorithm>

#include "image/Image.hpp"
#include "platform/fonts/Fonts.hpp"
#include "text/CFont.hpp"

namespace tlv {

namespace {

// The image rows and columns a box covers.
struct Clip {
  int32 x0, y0, x1, y1; // half-open
};

// The part of the box inside the image. A box at left -3 and 10 wide covers columns 0 to 6; one
// fully outside gets an end at or before its start, so the pixel loops do not run.
Clip clipBox(const Image& image, int32 left, int32 top, int32 w, int32 h) {
  return {std::max(left, 0), std::max(top, 0), std::min(left + w, image.width()), std::min(top + h, image.height())};
}

// Position in image pixels plus the running measure of the text; trim is the space right of the
// last glyph's ink, left out of the width.
struct Pen {
  int32 x, y, lineWidth = 0, maxWidth = 0, trim = 0, lines = 1;
  bool newLinePending = false;
};

// Line feeds, tabs and other control characters as draw moves the pen; false for printables.
bool controlStep(Pen& pen, char16_t c, const Point& pos, int32 lineHeight, int32 tab) {
  if (pen.newLinePending) {
    ++pen.lines;
    pen.newLinePending = false;
  }
  if (!detail::isControlCharacter(c)) return false;
  if (c == u'\n') {
    pen.x = pos.x;
    // The pen moves down at once, but the line is counted only when another character follows.
    pen.y += lineHeight;
    pen.lineWidth = 0;
    pen.newLinePending = true;
  } else if (c == u'\t' && tab > 0) {
    const int32 d = pen.x - pos.x;
    // Tab stops are measured from the text's left edge: with pos.x 100, the pen at 113 and tab 40,
    // d is 13 and next is 140.
    const int32 next = pos.x + d - d % tab + tab;
    pen.lineWidth += next - pen.x;
    pen.x = next;
  }
  pen.maxWidth = std::max(pen.maxWidth, pen.lineWidth);
  return true;
}

// Needs trim already set for the glyph just placed, since the widest line is taken without it.
void advance(Pen& pen, int32 by) {
  pen.x += by;
  pen.lineWidth += by;
  pen.maxWidth = std::max(pen.maxWidth, pen.lineWidth - pen.trim);
}

} // namespace

// Blends the text over the image and returns the box it took; an unknown id changes nothing and
// gives an empty box at pos.
Rect CFont::paint(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                  const Color& color) {
  const auto f = find(id);
  if (!f) return {pos.x, pos.y, 0, 0};
  return f->isOutline ? paintOutlineText(*f, image, text, pos, lineSpacing, color, false)
                      : paintText(*f, image, text, pos, lineSpacing, color, false);
}

Rect CFont::overwrite(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                      const Color& color) {
  const auto f = find(id);
  if (!f) return {pos.x, pos.y, 0, 0};
  return f->isOutline ? paintOutlineText(*f, image, text, pos, lineSpacing, color, true)
                      : paintText(*f, image, text, pos, lineSpacing, color, true);
}

Rect CFont::paintText(FontData& f, Image& image, const String& text, const Point& pos, double lineSpacing,
                      const Color& color, bool replace) {
  const int32 lineHeight = static_cast<int32>(f.metrics.tmHeight * lineSpacing);
  const fonts::GlyphFormat format = f.bitmap ? fonts::GlyphFormat::Bitmap : fonts::GlyphFormat::Gray8;
  int32 tab = -1;
  Pen pen{pos.x, pos.y};
  for (const char16_t c : text) {
    if (c == u'\t' && tab < 0) tab = tabWidth(f, lineSpacing);
    if (controlStep(pen, c, pos, lineHeight, tab)) continue;
    fonts::GlyphMetrics m;
    // The first call asks only for the size; the second renders into scratch_, which gets half as
    // much again to spare later resizes. The second may fail too, so n is tested after both.
    uint32 n = f.layer ? f.layer->glyph(f.font, c, format, m) : fonts::GlyphError;
    if (n != 0 && n != fonts::GlyphError) {
      if (scratch_.size() < n) scratch_.resize(n + n / 2);
      n = f.layer->glyph(f.font, c, format, m, static_cast<uint32>(scratch_.size()), scratch_.data());
    }
    if (n == 0 || n == fonts::GlyphError) {
      advance(pen, m.cellIncX);
      continue;
    }
    // At the start of a line the pen steps back by the left bearing so the ink begins at pos.x:
    // with pos.x 10 and originX 2 the pen goes to 8 and left is 10.
    if (pen.x == pos.x) {
      pen.x -= m.originX;
      pen.lineWidth -= m.originX;
    }
    const int32 w = static_cast<int32>(m.blackBoxX), h = static_cast<int32>(m.blackBoxY);
    const int32 left = pen.x + m.originX, top = pen.y + f.metrics.tmAscent - m.originY;
    pen.trim = m.cellIncX - w - m.originX;
    const uint32 pitch = fonts::GlyphPitch(format, m.blackBoxX);
    const Clip clip = clipBox(image, left, top, w, h);
    for (int32 y = clip.y0; y < clip.y1; ++y) {
      const uint8* row = scratch_.data() + static_cast<size_t>(y - top) * pitch;
      Color* out = image[y];
      for (int32 x = clip.x0; x < clip.x1; ++x) {
        const int32 gx = x - left;
        // Bitmap rows hold one bit per pixel, highest first: gx 10 is bit 5 of byte 1. Gray8
        // levels are scaled so that 64 becomes 255 and 32 becomes 127.
        const int32 k = format == fonts::GlyphFormat::Bitmap ? (((row[gx / 8] >> (7 - gx % 8)) & 1) ? 255 : 0)
                                                             : (row[gx] * 255) >> 6;
        Color& p = out[x];
        if (replace) {
          // Pixels without coverage are written too, with alpha 0, which clears what the box held
          // before.
          p = Color(color.r, color.g, color.b, static_cast<uint8>(k * color.a / 255));
        } else if (k > 0) {
          // Coverage times alpha, out of 255 * 255 = 65025: k 255 and alpha 128 make 32640, so 200
          // over 100 gives 150. The image keeps its own alpha.
          const int32 wgt = color.a * k;
          auto blend = [&](uint8 src, uint8 dst) {
            return static_cast<uint8>((src * wgt + dst * (65025 - wgt)) / 65025);
          };
          p = Color(blend(color.r, p.r), blend(color.g, p.g), blend(color.b, p.b), p.a);
        }
      }
    }
    advance(pen, m.cellIncX);
  }
  return {pos.x, pos.y, pen.maxWidth, pen.lines * lineHeight};
}

// The counterpart of paintText for outline fonts: metrics and cells come at four times the size,
// and the glyph brings its own two colours, which color tints.
Rect CFont::paintOutlineText(FontData& f, Image& image, const String& text, const Point& pos, double lineSpacing,
                             const Color& color, bool replace) {
  const int32 lineHeight = static_cast<int32>(f.metrics.tmHeight / 4 * lineSpacing);
  const int32 penWidth = detail::outlinePenWidth(f.outline.width);
  const Color& o = f.outline.outlineColor;
  const Color& in = f.outline.innerColor;
  int32 tab = -1;
  Pen pen{pos.x, pos.y};
  fonts::OutlineCell cell;
  for (const char16_t c : text) {
    if (c == u'\t' && tab < 0) tab = tabWidth(f, lineSpacing);
    if (controlStep(pen, c, pos, lineHeight, tab)) continue;
    fonts::GlyphMetrics m;
    const uint32 n = f.layer ? f.layer->glyph(f.font, c, fonts::GlyphFormat::Gray8, m) : fonts::GlyphError;
    // A null layer gives GlyphError, so the tests before it keep outlineCell from being called
    // through null.
    if (n == 0 || n == fonts::GlyphError || !f.layer->outlineCell(f.font, c, penWidth, cell)) {
      advance(pen, m.cellIncX / 4);
      continue;
    }
    if (pen.x == pos.x) {
      pen.x -= m.originX / 4;
      pen.lineWidth -= m.originX / 4;
    }
    const int32 w = cell.cellWidth / 4, h = cell.cellHeight / 4;
    const int32 left = pen.x + m.originX / 4, top = pen.y + f.metrics.tmAscent / 4 - m.originY / 4;
    // Negative, so the measured width gains room for the stroke: a pen of 8 adds 2 pixels.
    pen.trim = -(penWidth / 4);
    const Clip clip = clipBox(image, left, top, w, h);
    for (int32 y = clip.y0; y < clip.y1; ++y) {
      Color* out = image[y];
      for (int32 x = clip.x0; x < clip.x1; ++x) {
        const size_t at = static_cast<size_t>(y - top) * w + (x - left);
        const int64 B = cell.blue[at], G = cell.green[at], R = cell.red[at];
        Color& p = out[x];
        if (replace) {
          // Nothing of the glyph reaches this pixel; it becomes transparent but keeps the tinted
          // outline colour.
          if (B / 16 == 255) {
            p = Color(static_cast<uint8>(o.r * color.r / 255), static_cast<uint8>(o.g * color.g / 255),
                      static_cast<uint8>(o.b * color.b / 255), 0);
          } else {
            auto mix = [&](uint8 i, uint8 ov, uint8 ch) { return static_cast<uint8>((i * R + ov * G) * ch / 65025); };
            p = Color(mix(in.r, o.r, color.r), mix(in.g, o.g, color.g), mix(in.b, o.b, color.b),
                      mix(in.a, o.a, color.a));
          }
          continue;
        }
        const int64 k = 255 - B / 16;
        if (k <= 0) continue;
        const int64 wgt = k * color.a;
        auto blend = [&](uint8 i, uint8 ov, uint8 ch, uint8 dst) {
          const int64 q = (i * R + ov * G) / 255;
          // q * wgt * ch can pass 4 billion, hence int64; 16581375 is 255 cubed, for the coverage,
          // the alpha and the tint.
          return static_cast<uint8>((q * wgt * ch + int64{dst} * (65025 - wgt) * 255) / 16581375);
        };
        p = Color(blend(in.r, o.r, color.r, p.r), blend(in.g, o.g, color.g, p.g), blend(in.b, o.b, color.b, p.b), p.a);
      }
    }
    advance(pen, (m.cellIncX + 3) / 4);
  }
  return {pos.x, pos.y, pen.maxWidth, pen.lines * lineHeight};
}

} // namespace tlv
