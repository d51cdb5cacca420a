// The glyph atlas of ordinary fonts and the text operations over it: draw, drawPerCharacter,
// region, countFittingCharacters, getGlyphRegion.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "platform/fonts/Fonts.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

namespace tlv {

namespace detail {

// Places cells left to right in rows, 3 texels apart, and gives the top left corner in at. When
// the atlas has no height left it returns false and leaves the font's placement state as it was.
bool placeCell(FontData& font, int32 w, int32 h, Point& at) {
  int32 left = font.rowHeight > 0 ? font.penX + 3 : 0;
  int32 top = font.penY;
  // With an atlas 256 wide, penX 240 and a cell 20 wide, left is 243 and the end 263, so a new row
  // starts; after a row 18 high at penY 0 its top is 21.
  const bool newRow = font.rowHeight > 0 && left + w > font.atlasWidth;
  if (newRow) {
    left = 0;
    top = font.penY + font.rowHeight + 3;
  }
  if (top + h > font.atlasHeight) return false;
  if (newRow) {
    font.penY = top;
    font.rowHeight = 0;
  }
  font.penX = left + w;
  // At least 1, because a rowHeight of 0 means that the row is empty and no gap is due.
  font.rowHeight = std::max(font.rowHeight, std::max(h, 1));
  at = {left, top};
  return true;
}

} // namespace detail

namespace {

// Draws atlas cells as the texture regions of the atlas would, with its size looked up once and
// each cell's texture coordinates kept in the font's cache.
class CellDrawer {
public:
  // Create it after prepareGlyphs, which may replace the atlas by a taller one: the texture
  // coordinates are brought up to its size here. It holds references into f, so f has to outlive
  // it.
  explicit CellDrawer(FontData& f) : atlas_(f.atlas), glyphs_(f.glyphs), renderer_(TalvoEngine::GetRenderer2D()) {
    glyphs_.useAtlasSize(atlas_.size());
  }
  // The cell of c (added all zero when uncached).
  const GlyphCache::DrawCell& cell(char16_t c) const { return glyphs_.cell(c); }
  void draw(const GlyphCache::DrawCell& g, double x, double y, const Color& color) const {
    renderer_->addTexturedRect(atlas_,
                               {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + g.width),
                                static_cast<float>(y + g.height)},
                               g.uv, color);
  }
  // Without a renderer nothing is drawn; the layout stays the same.
  bool drawing() const { return renderer_ != nullptr; }

private:
  const Texture& atlas_;
  GlyphCache& glyphs_;
  ITalvoRenderer2D* renderer_;
};

// Outline metrics are at four times the size and are divided first, so a height of 75 at spacing
// 1.5 is 18 * 1.5 = 27.
int32 lineHeightOf(const FontData& f, double lineSpacing) {
  return static_cast<int32>((f.isOutline ? f.metrics.tmHeight / 4 : f.metrics.tmHeight) * lineSpacing);
}

} // namespace

// Makes the atlas half as high again, 256 to 384 to 576, and drops every cached glyph, since their
// cells are lost with the old texture. The caller has to place its characters anew.
bool CFont::growAtlas(FontData& font) {
  font.glyphs.clear();
  font.atlasHeight += font.atlasHeight / 2;
  font.penX = font.penY = font.rowHeight = 0;
  font.atlas = DynamicTexture(font.atlasWidth, font.atlasHeight,
                              font.isOutline ? TextureFormat::R8G8B8A8_Unorm : TextureFormat::A8_Unorm);
  return true;
}

namespace {

// Glyphs rendered during one preparation, kept for the passes after a growth.
struct RenderedGlyphs {
  struct Entry {
    fonts::GlyphMetrics metrics;
    uint32 size = 0;
    // An offset rather than a pointer, because bytes may move as it grows.
    size_t offset = 0;
  };
  struct Upload {
    char16_t c;
    Rect cell;
    size_t offset;
    uint32 pitch;
  };
  std::unordered_map<char16_t, Entry> entries;
  std::vector<uint8> bytes;
  std::vector<Upload> uploads; // of the current pass, sent once it placed every cell
};

} // namespace

// Works in passes: each places the uncached characters, and when one does not fit, the atlas grows
// and the next pass starts from an empty cache. Uploads wait until a pass has placed everything,
// so a growth wastes none. False means that some character stayed unprepared.
bool CFont::prepareGlyphs(FontData& font, const String& text) {
  if (!font.atlas.isEmpty() && font.glyphs.containsAll(text)) return true;
  if (font.isOutline) return prepareOutlineGlyphs(font, text);
  if (!font.layer) return false;
  RenderedGlyphs rendered;
  bool regrown = false; // the grown atlas is made once its cells are placed
  for (;;) {
    if (font.atlas.isEmpty() && !regrown)
      font.atlas = DynamicTexture(font.atlasWidth, font.atlasHeight, TextureFormat::A8_Unorm);
    const fonts::GlyphFormat format = font.bitmap ? fonts::GlyphFormat::Bitmap : fonts::GlyphFormat::Gray8;
    const int32 ascent = font.metrics.tmAscent;
    ITalvoTexture* textures = TalvoEngine::GetTexture();
    bool grown = false;
    rendered.uploads.clear();
    for (const char16_t c : text) {
      // Also skips a character met earlier in the same text, so each gets one cell.
      if (font.glyphs.contains(c)) continue;
      RenderedGlyphs::Entry* r = nullptr;
      // After a growth the bitmap is taken from rendered, sparing the layer a second rendering.
      if (const auto it = rendered.entries.find(c); it != rendered.entries.end()) {
        r = &it->second;
      } else {
        RenderedGlyphs::Entry e;
        e.size = font.layer->glyph(font.font, c, format, e.metrics);
        if (!detail::isControlCharacter(c) && e.size != 0 && e.size != fonts::GlyphError) {
          if (scratch_.size() < e.size) scratch_.resize(e.size + e.size / 2);
          e.size =
              font.layer->glyph(font.font, c, format, e.metrics, static_cast<uint32>(scratch_.size()), scratch_.data());
          if (e.size != fonts::GlyphError) {
            e.offset = rendered.bytes.size();
            rendered.bytes.insert(rendered.bytes.end(), scratch_.begin(), scratch_.begin() + e.size);
          }
        }
        r = &rendered.entries.emplace(c, e).first->second;
      }
      const fonts::GlyphMetrics& m = r->metrics;
      const uint32 n = r->size;
      const int32 w = static_cast<int32>(m.blackBoxX), h = static_cast<int32>(m.blackBoxY);
      // Characters without a bitmap get an entry for their advance but take no atlas space;
      // bitmapBytes 0 tells drawing to skip them.
      if (detail::isControlCharacter(c) || n == 0 || n == fonts::GlyphError) {
        font.glyphs.emplace(c, GlyphInfo{font.penX + m.originX, font.penY + ascent - m.originY, w, h,
                                         ascent - m.originY, 0, m.cellIncX, m.originX});
        continue;
      }
      Point at;
      if (!detail::placeCell(font, w, h, at)) {
        font.glyphs.clear();
        font.atlasHeight += font.atlasHeight / 2;
        font.penX = font.penY = font.rowHeight = 0;
        // Left empty until the final size is known, so several growths in a row make one texture.
        font.atlas = DynamicTexture();
        grown = regrown = true;
        break; // the whole text again, into the grown atlas
      }
      font.glyphs.emplace(
          c, GlyphInfo{at.x, at.y, w, h, ascent - m.originY, static_cast<int32>(n), m.cellIncX, m.originX});
      rendered.uploads.push_back({c, Rect{at.x, at.y, w, h}, r->offset, fonts::GlyphPitch(format, m.blackBoxX)});
    }
    if (grown) continue;
    if (regrown) font.atlas = DynamicTexture(font.atlasWidth, font.atlasHeight, TextureFormat::A8_Unorm);
    // A failed upload leaves that character and the rest of the pass unprepared.
    for (size_t i = 0; i < rendered.uploads.size(); ++i) {
      const RenderedGlyphs::Upload& u = rendered.uploads[i];
      if (textures &&
          textures->mapFont(font.atlas, u.cell, rendered.bytes.data() + u.offset, u.pitch, static_cast<int32>(format)))
        continue;
      // Erasing makes contains false for them, so the next preparation tries again instead of
      // drawing cells that were not filled.
      for (size_t j = i; j < rendered.uploads.size(); ++j) font.glyphs.erase(rendered.uploads[j].c);
      return false;
    }
    return true;
  }
}

// From the start of a line one tab reaches the first stop, so its width is the distance between
// stops, 8 spaces.
int32 CFont::tabWidth(FontData& font, double lineSpacing) { return regionOf(font, u"\t", lineSpacing).w; }

// Prepares the glyphs, then walks the text once, drawing and measuring together. It returns pos
// with the width of the widest line and the height of all lines; an unknown id draws nothing. The
// result of preparing is not tested: a character left out gets an all-zero cell, which neither
// draws nor advances.
RectF CFont::draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) {
  const auto f = find(id);
  if (!f) return {pos.x, pos.y, 0.0, 0.0};
  const int32 lineHeight = lineHeightOf(*f, lineSpacing);
  prepareGlyphs(*f, text);
  const CellDrawer cells(*f);
  const bool drawing = cells.drawing();
  double penX = pos.x, penY = pos.y, lineWidth = 0.0, maxWidth = 0.0, trim = 0.0;
  int32 lines = 1, tab = -1;
  bool newLinePending = false;
  for (const char16_t c : text) {
    if (newLinePending) {
      ++lines;
      newLinePending = false;
    }
    if (detail::isControlCharacter(c)) {
      if (c == u'\n') {
        penX = pos.x;
        penY += lineHeight;
        lineWidth = 0.0;
        newLinePending = true;
      } else if (c == u'\t') {
        if (tab < 0) tab = tabWidth(*f, lineSpacing);
        if (tab > 0) {
          const double d = penX - pos.x;
          // The remainder needs a whole number, hence the cast: pos.x 10.5 and penX 23.5 make d
          // 13, and tab 40 leads to 50.5.
          const double next = pos.x + d - (static_cast<int32>(d) % tab) + tab;
          lineWidth += next - penX;
          penX = next;
        }
      }
      maxWidth = std::max(maxWidth, lineWidth);
      continue;
    }
    const GlyphCache::DrawCell& g = cells.cell(c);
    // Steps back by the left offset at the start of a line so that its ink begins at pos.x.
    if (penX == pos.x) {
      penX -= g.xOffset;
      lineWidth -= g.xOffset;
    }
    if (g.hasBitmap) {
      if (drawing) cells.draw(g, penX + g.xOffset, penY + g.yOffset, color);
      trim = g.rightBearing;
    }
    penX += g.advance;
    lineWidth += g.advance;
    // The space right of the ink does not count: a lone glyph with offset 1, width 7 and advance
    // 10 has a line width of 9 and a trim of 2, so 7.
    maxWidth = std::max(maxWidth, lineWidth - trim);
  }
  return {pos.x, pos.y, maxWidth, static_cast<double>(lines) * lineHeight};
}

// Lays text out as draw does, but hands each glyph with a bitmap to the callback first, which may
// change where and in what colour it is drawn. The pen ignores such changes, so later characters
// keep their places.
void CFont::drawPerCharacter(uint32 id, const String& text, const Vec2& pos,
                             const std::function<void(GlyphDrawInfo&)>& callback, double lineSpacing,
                             const Color& color) {
  const auto f = find(id);
  if (!f) return;
  const int32 lineHeight = lineHeightOf(*f, lineSpacing);
  prepareGlyphs(*f, text);
  const CellDrawer cells(*f);
  double penX = pos.x, penY = pos.y;
  int32 tab = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (detail::isControlCharacter(c)) {
      if (c == u'\n') {
        penX = pos.x;
        penY += lineHeight;
      } else if (c == u'\t') {
        if (tab < 0) tab = tabWidth(*f, lineSpacing);
        if (tab > 0) {
          const double d = penX - pos.x;
          penX = pos.x + d - (static_cast<int32>(d) % tab) + tab;
        }
      }
      continue;
    }
    // A copy: the callback may draw with this font and so change its cache.
    const GlyphCache::DrawCell g = cells.cell(c);
    if (penX == pos.x) penX -= g.xOffset;
    if (g.hasBitmap) {
      GlyphDrawInfo info{
          {penX + g.xOffset, penY + g.yOffset}, pos, static_cast<int32>(text.size()), static_cast<int32>(i), color, c};
      callback(info);
      if (cells.drawing()) cells.draw(g, info.position.x, info.position.y, info.color);
    }
    penX += g.advance;
  }
}

Rect CFont::region(uint32 id, const String& text, double lineSpacing) {
  const auto f = find(id);
  return f ? regionOf(*f, text, lineSpacing) : Rect{};
}

// Measures by the same steps as draw without preparing glyphs: cached ones come from the cache,
// others from the layer's metrics, and neither cache nor atlas is changed.
Rect CFont::regionOf(FontData& f, const String& text, double lineSpacing) {
  if (f.isOutline) return outlineRegion(f, text, lineSpacing);
  const int32 lineHeight = lineHeightOf(f, lineSpacing);
  int32 lines = 1, pen = 0, lineWidth = 0, maxWidth = 0, trim = 0, tab = -1;
  bool newLinePending = false;
  for (const char16_t c : text) {
    if (newLinePending) {
      ++lines;
      newLinePending = false;
    }
    if (detail::isControlCharacter(c)) {
      if (c == u'\n') {
        pen = lineWidth = 0;
        newLinePending = true;
      } else if (c == u'\t') {
        if (tab < 0) tab = 8 * regionOf(f, u" ", lineSpacing).w;
        // A space without width would make the remainder divide by zero; tabs then take no room.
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
          pen = -m.originX;
          lineWidth -= m.originX;
        }
        trim = m.cellIncX - static_cast<int32>(m.blackBoxX) - m.originX;
      }
      pen += m.cellIncX;
      lineWidth += m.cellIncX;
    }
    maxWidth = std::max(maxWidth, lineWidth - trim);
  }
  return {0, 0, maxWidth, lines * lineHeight};
}

// How many leading characters fit in width, counted up to and including the first line feed.
int32 CFont::countFittingCharacters(uint32 id, const String& text, double width) {
  const auto f = find(id);
  if (!f) return 0;
  if (f->isOutline) return outlineCountFittingCharacters(*f, text, width);
  int32 count = 0, pen = 0, extent = 0, tab = -1;
  for (size_t i = 0; i < text.size() && extent <= width; ++i) {
    const char16_t c = text[i];
    ++count;
    if (c == u'\n') break;
    if (detail::isControlCharacter(c)) {
      if (c == u'\t') {
        if (tab < 0) tab = 8 * regionOf(*f, u" ", 1.0).w;
        if (tab > 0) {
          const int32 step = tab - pen % tab;
          pen += step;
          extent += step;
        }
      }
      continue;
    }
    if (const GlyphInfo* g = f->glyphs.find(c)) {
      if (pen == 0) {
        extent -= g->xOffset;
        pen = -g->xOffset;
      }
      pen += g->advance;
      extent += g->advance;
    } else {
      fonts::GlyphMetrics m;
      const uint32 n = f->layer ? f->layer->glyph(f->font, c, fonts::GlyphFormat::Gray4, m) : fonts::GlyphError;
      if (n != 0 && n != fonts::GlyphError && pen == 0) {
        extent -= m.originX;
        pen = -m.originX;
      }
      pen += m.cellIncX;
      extent += m.cellIncX;
    }
  }
  if (extent > width && count > 0) --count;
  return count;
}

// The atlas region of one character, prepared on demand; an unknown id gives a default region and
// a control character an empty one.
TextureRegion CFont::getGlyphRegion(uint32 id, char16_t character) {
  const auto f = find(id);
  if (!f) return {};
  prepareGlyphs(*f, String(1, character));
  if (detail::isControlCharacter(character)) return f->atlas(0, 0, 0, 0);
  // Adds an all-zero entry if preparing left the character out, so there is an entry to refer to
  // either way.
  const GlyphInfo& g = f->glyphs[character];
  // Nothing to show, but the region still carries the advance as its width.
  if (g.bitmapBytes == 0) return f->atlas(g.x, g.y, g.advance, 0);
  return f->atlas(g.x, g.y, g.width, g.height);
}

} // namespace tlv
