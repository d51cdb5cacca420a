#pragma once
// tlv::CFont: the font component. It installs the engine fonts, registers further font files
// and in-memory fonts privately, keeps each created font with its glyph atlas, and lays text
// out for the 2D renderer (draw) and for images (paint, overwrite).
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "graphics/DynamicTexture.hpp"
#include "graphics/TextureRegion.hpp"
#include "io/FileSystem.hpp"
#include "platform/fonts/TextMetrics.hpp"
#include "services/HandleManager.hpp"
#include "text/Font.hpp"
#include "text/GlyphCache.hpp"

namespace tlv {

class IReader;
class Image;

namespace fonts {
class FontLayer;
}

// One created font: its face in the font layer, metrics, outline style and glyph atlas.
struct FontData {
  uint32 font = 0; // the font layer's id; 0 when none was made
  fonts::FontLayer* layer = nullptr;
  TextMetrics metrics;
  String name;
  int32 size = 0;
  FontStyle style = FontStyle::Regular;
  OutlineStyle outline;
  bool valid = false;
  bool bitmap = false;
  bool isOutline = false;
  GlyphCache glyphs;
  int32 atlasWidth = 1024;
  int32 atlasHeight = 0;
  // Packing: the right edge of the last cell of the current row, the row's top and the height
  // of its tallest cell (0 while the row is empty).
  int32 penX = 0;
  int32 penY = 0;
  int32 rowHeight = 0;
  DynamicTexture atlas;

  FontData() = default;
  // Logs why a name or size is refused; valid tells the outcome.
  FontData(fonts::FontLayer* layer, const String& name, int32 size, FontStyle style);
  ~FontData();
  FontData(const FontData&) = delete;
  FontData& operator=(const FontData&) = delete;
};

class ITalvoFont {
public:
  virtual ~ITalvoFont() = default;
  virtual bool init() = 0;
  virtual bool registerFontFromReader(IReader& reader) = 0;
  virtual bool registerFontFile(const FilePath& path) = 0;
  virtual uint32 create(const String& name, int32 size, FontStyle style) = 0;
  // Gives a font id back (id 0 is ignored).
  virtual void release(uint32 id) = 0;
  virtual String name(uint32 id) = 0;
  virtual int32 size(uint32 id) = 0;
  virtual FontStyle style(uint32 id) = 0;
  virtual const TextMetrics& metrics(uint32 id) = 0;
  virtual const OutlineStyle& outlineStyle(uint32 id) = 0;
  virtual bool changeOutlineStyle(uint32 id, const OutlineStyle& style) = 0;
  virtual Rect paint(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                     const Color& color) = 0;
  virtual Rect overwrite(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                         const Color& color) = 0;
  virtual Rect region(uint32 id, const String& text, double lineSpacing) = 0;
  virtual RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) = 0;
  virtual void drawPerCharacter(uint32 id, const String& text, const Vec2& pos,
                                const std::function<void(GlyphDrawInfo&)>& callback, double lineSpacing,
                                const Color& color) = 0;
  virtual TextureRegion getGlyphRegion(uint32 id, char16_t character) = 0;
  virtual int32 countFittingCharacters(uint32 id, const String& text, double width) = 0;
};

class CFont : public ITalvoFont {
public:
  CFont();
  ~CFont() override;

  bool init() override;
  bool registerFontFromReader(IReader& reader) override;
  bool registerFontFile(const FilePath& path) override;
  uint32 create(const String& name, int32 size, FontStyle style) override;
  void release(uint32 id) override;
  String name(uint32 id) override;
  int32 size(uint32 id) override;
  FontStyle style(uint32 id) override;
  const TextMetrics& metrics(uint32 id) override;
  const OutlineStyle& outlineStyle(uint32 id) override;
  bool changeOutlineStyle(uint32 id, const OutlineStyle& style) override;
  Rect paint(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
             const Color& color) override;
  Rect overwrite(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                 const Color& color) override;
  Rect region(uint32 id, const String& text, double lineSpacing) override;
  RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) override;
  void drawPerCharacter(uint32 id, const String& text, const Vec2& pos,
                        const std::function<void(GlyphDrawInfo&)>& callback, double lineSpacing,
                        const Color& color) override;
  TextureRegion getGlyphRegion(uint32 id, char16_t character) override;
  int32 countFittingCharacters(uint32 id, const String& text, double width) override;

  // The record of the id (the null font's for an unknown id); null before any exists.
  std::shared_ptr<FontData> find(uint32 id) const;
  // The font layer, started on first use; null when no back end starts.
  fonts::FontLayer* layer();

  // Makes sure every code unit of the text is in the font's cache (internal to drawing).
  bool prepareGlyphs(FontData& font, const String& text);
  bool growAtlas(FontData& font);

private:
  Rect regionOf(FontData& font, const String& text, double lineSpacing);
  int32 tabWidth(FontData& font, double lineSpacing);
  bool prepareOutlineGlyphs(FontData& font, const String& text);
  Rect outlineRegion(FontData& font, const String& text, double lineSpacing);
  int32 outlineCountFittingCharacters(FontData& font, const String& text, double width);
  Rect paintText(FontData& font, Image& image, const String& text, const Point& pos, double lineSpacing,
                 const Color& color, bool overwrite);
  Rect paintOutlineText(FontData& font, Image& image, const String& text, const Point& pos, double lineSpacing,
                        const Color& color, bool overwrite);

  std::unique_ptr<fonts::FontLayer> layer_;
  bool layerTried_ = false;
  std::unordered_set<String> fontFiles_;
  std::vector<uint32> memoryFonts_;
  HandleManager<FontData> fonts_{u"Font"};
  std::vector<uint8> scratch_;
};

namespace detail {

// Control characters: below 32, and 127 to 159.
constexpr bool isControlCharacter(char16_t c) noexcept { return c < 32 || (c >= 127 && c <= 159); }

// Outline stroke width in 4x pixels.
constexpr int32 outlinePenWidth(double width) noexcept { return static_cast<int32>(width * 4.0); }

// An atlas pixel of an outline cell from its block sums (B 0..4080, G and R 0..255).
Color outlineAtlasPixel(int32 B, int32 G, int32 R, const OutlineStyle& style);

// Where the next cell of w x h goes in the font's atlas: at its row's top, 3 pixels after the
// previous cell, or at the start of a new row under the tallest cell of the last one. False
// when it would pass the atlas's bottom (nothing changes then); otherwise the pen moves past it.
bool placeCell(FontData& font, int32 w, int32 h, Point& at);

// The initial atlas height of a font size.
constexpr int32 initialAtlasHeight(int32 size) noexcept {
  return size <= 16 ? 160 : size <= 32 ? 256 : size <= 64 ? 384 : 512;
}

} // namespace detail

} // namespace tlv
