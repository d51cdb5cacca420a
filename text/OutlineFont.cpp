// Outline fonts: cells rendered at four times the size as fill and stroke, averaged per 4 x 4
// block into an RGBA atlas; the outline variants of preparing and measuring.
#include <algorithm>

#include "graphics/CTextureD3D11.hpp"
#include "image/Image.hpp"
#include "platform/fonts/Fonts.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

namespace tlv {

namespace detail {

// Turns the three channels of a rendered cell into one atlas pixel: R weighs the inner colour and
// G the outline colour out of 255, and B / 16 is how far the pixel fades out.
Color outlineAtlasPixel(int32 B, int32 G, int32 R, const OutlineStyle& style) {
  const Color& o = style.outlineColor;
  const Color& in = style.innerColor;
  if (B / 16 == 0) {
    auto mix = [&](uint8 i, uint8 ov) { return static_cast<uint8>((i * R + ov * G) / 255); };
    return Color(mix(in.r, o.r), mix(in.g, o.g), mix(in.b, o.b), mix(in.a, o.a));
  }
  // Only the alpha fades here, so the edge keeps the outline's hue: B = 2040 gives 127, and an
  // outline alpha of 255 becomes 128.
  return Color(o.r, o.g, o.b, static_cast<uint8>(o.a * (255 - B / 16) / 255));
}

} // namespace detail

// Gives each uncached character an atlas cell, or an entry without one when it has no shape. The
// layer works at four times the size, so its metrics are divided by 4 on the way into the cache.
bool CFont::prepareOutlineGlyphs(FontData& font, const String& text) {
  if (!font.layer) return false;
  if (font.atlas.isEmpty())
    font.atlas = DynamicTexture(font.atlasWidth, font.atlasHeight, TextureFormat::R8G8B8A8_Unorm);
  const int32 ascent = font.metrics.tmAscent / 4;
  const int32 penWidth = detail::outlinePenWidth(font.outline.width);
  ITalvoTexture* textures = TalvoEngine::GetTexture();
  Image cellImage;
  fonts::OutlineCell cell;
  for (const char16_t c : text) {
    if (font.glyphs.contains(c)) continue;
    fonts::GlyphMetrics m;
    const uint32 n = font.layer->glyph(font.font, c, fonts::GlyphFormat::Gray8, m);
    const bool hasCell = !detail::isControlCharacter(c) && n != 0 && n != fonts::GlyphError &&
                         font.layer->outlineCell(font.font, c, penWidth, cell);
    if (!hasCell) {
      // The 0 for bitmapBytes makes drawing skip the character while its advance still counts, and
      // the entry keeps later calls from asking the layer again.
      font.glyphs.emplace(c, GlyphInfo{font.penX + m.originX / 4, font.penY + ascent - m.originY / 4,
                                       static_cast<int32>(m.blackBoxX) / 4, static_cast<int32>(m.blackBoxY) / 4,
                                       ascent - m.originY / 4, 0, m.cellIncX / 4, m.originX / 4});
      continue;
    }
    const int32 w = cell.cellWidth / 4, h = cell.cellHeight / 4;
    Point at;
    if (!detail::placeCell(font, w, h, at)) {
      // Growing empties the cache and the atlas, so cells uploaded earlier in this call are gone
      // and the whole text has to start over.
      growAtlas(font);
      return prepareOutlineGlyphs(font, text);
    }
    font.glyphs.emplace(
        c, GlyphInfo{at.x, at.y, w, h, ascent - m.originY / 4, static_cast<int32>(n), m.cellIncX / 4, m.originX / 4});
    cellImage.resize(w, h);
    for (int32 j = 0; j < h; ++j)
      for (int32 i = 0; i < w; ++i) {
        const size_t k = static_cast<size_t>(j) * w + i;
        cellImage[j][i] = detail::outlineAtlasPixel(cell.blue[k], cell.green[k], cell.red[k], font.outline);
      }
    if (!textures || !textures->mapOutlineFont(font.atlas, Rect{at.x, at.y, w, h}, cellImage)) return false;
  }
  return true;
}

// Asks the layer about uncached characters instead of adding them, so measuring leaves cache and
// atlas alone.
Rect CFont::outlineRegion(FontData& f, const String& text, double lineSpacing) {
  const int32 lineHeight = static_cast<int32>(f.metrics.tmHeight / 4 * lineSpacing);
  const int32 penWidth = detail::outlinePenWidth(f.outline.width);
  int32 lines = 1, pen = 0, lineWidth = 0, maxWidth = 0, trim = 0, tab = -1;
  bool newLinePending = false;
  for (const char16_t c : text) {
    if (newLinePending) {
      // A line counts once something follows the line feed: "a\n" is one line high, "a\nb" two.
      ++lines;
      newLinePending = false;
    }
    if (detail::isControlCharacter(c)) {
      if (c == u'\n') {
        pen = lineWidth = 0;
        newLinePending = true;
      } else if (c == u'\t') {
        // The recursion ends at once, since a lone space holds no tab; the width is kept for later
        // tabs.
        if (tab < 0) tab = 8 * outlineRegion(f, u" ", lineSpacing).w;
        if (tab > 0) {
          const int32 step = tab - pen % tab;
          pen += step;
          lineWidth += step;
        }
      }
      maxWidth = std::max(maxWidth, lineWidth);
      continue;
    }
    if (const GlyphInfo* found = f.glyphs.find(c)) {
      const GlyphInfo& g = *found;
      if (pen == 0) {
        pen = -g.xOffset;
        lineWidth -= g.xOffset;
      }
      if (g.bitmapBytes != 0) trim = g.advance - g.width - g.xOffset;
      pen += g.advance;
      lineWidth += g.advance;
    } else {
      fonts::GlyphMetrics m;
      const uint32 n = f.layer ? f.layer->glyph(f.font, c, fonts::GlyphFormat::Gray4, m) : fonts::GlyphError;
      if (n != 0 && n != fonts::GlyphError) {
        if (pen == 0) {
          pen = -(m.originX / 4);
          lineWidth -= m.originX / 4;
        }
        // Rounds the stroked width up to whole blocks of 4: a box of 21 with a pen of 8 gives 29,
        // so 32, or 8 atlas pixels.
        const int32 cellWidth = (static_cast<int32>(m.blackBoxX) + penWidth + 3) / 4 * 4;
        trim = m.cellIncX / 4 - cellWidth / 4 - m.originX / 4;
      }
      pen += m.cellIncX / 4;
      lineWidth += m.cellIncX / 4;
    }
    maxWidth = std::max(maxWidth, lineWidth - trim);
  }
  return {0, 0, maxWidth, lines * lineHeight};
}

// Counts by advances rather than inked width; a line feed is counted and ends the search, and
// control characters other than tabs take no room.
int32 CFont::outlineCountFittingCharacters(FontData& f, const String& text, double width) {
  int32 count = 0, pen = 0, extent = 0, tab = -1;
  for (size_t i = 0; i < text.size() && extent <= width; ++i) {
    const char16_t c = text[i];
    ++count;
    if (c == u'\n') break;
    if (detail::isControlCharacter(c)) {
      if (c == u'\t') {
        if (tab < 0) tab = 8 * outlineRegion(f, u" ", 1.0).w;
        if (tab > 0) {
          const int32 step = tab - pen % tab;
          pen += step;
          extent += step;
        }
      }
      continue;
    }
    if (const GlyphInfo* g = f.glyphs.find(c)) {
      if (pen == 0) {
        extent -= g->xOffset;
        pen = -g->xOffset;
      }
      pen += g->advance;
      extent += g->advance;
    } else {
      fonts::GlyphMetrics m;
      const uint32 n = f.layer ? f.layer->glyph(f.font, c, fonts::GlyphFormat::Gray4, m) : fonts::GlyphError;
      if (n != 0 && n != fonts::GlyphError && pen == 0) {
        extent -= m.originX / 4;
        pen = -(m.originX / 4);
      }
      pen += m.cellIncX / 4;
      extent += m.cellIncX / 4;
    }
  }
  // The loop stops just after the character that went over, so that one is taken back: advances of
  // 10 in a width of 25 reach 30 at the third, giving 2. A negative width leaves count at 0.
  if (extent > width && count > 0) --count;
  return count;
}

} // namespace tlv
