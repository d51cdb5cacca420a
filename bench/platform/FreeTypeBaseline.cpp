// Bare FreeType: loading and rendering the 500 kanji the font component prepares, at the same
// pixel size (cell 48 of UmePlus P Gothic through its win ascent and descent).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

namespace {

void BareFreeTypeKanji(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, "/usr/share/fonts/truetype/umeplus/umeplus-p-gothic.ttf", 0, &face) != 0)
    return state.SkipWithError("no FreeType face");
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double units = double(os2->usWinAscent) + os2->usWinDescent;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(48.0 * face->units_per_EM / units)));
  for (auto _ : state) {
    for (FT_ULong c = 0x4E00; c < 0x4E00 + 500; ++c) {
      FT_Load_Char(face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * 500);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BareFreeTypeKanji)->Unit(benchmark::kMillisecond);

} // namespace
