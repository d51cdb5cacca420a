// The font component on the fixed-metrics glyph source: creation and its failure texts, the
// requests it makes of the font layer, registration, installing the engine fonts, the handle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FontFixture.hpp"
#include "io/ByteArray.hpp"
#include "io/EngineCache.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

namespace fake = fonts::fake;

// Checks the font component from creating a font to releasing it, on glyphs whose sizes can be
// worked out by hand. Most tests create a font by name, size and style, draw with it if an atlas
// is needed, then read the font data, the recorded quads, the profiler counts or the log. The
// first text fixes part of a font's state: it makes the atlas and locks the outline style. Id 0
// marks a failed creation, but after init it also names the font that unknown ids read.
class FontComponent : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(env.ready); }
  // The texts logged at level Fail or Warning while f runs.
  template <class F>
  std::vector<String> logged(F&& f) {
    // The recorder must exist before f runs, or its messages are missed. Entries at other levels
    // are dropped, so an empty result does not mean that nothing was logged.
    detail::LogRecorder log;
    f();
    std::vector<String> texts;
    for (const auto& e : log.entries())
      if (e.level == LogLevel::Fail || e.level == LogLevel::Warning) texts.push_back(e.text);
    return texts;
  }
  FontFixture env{"fake"};
};

TEST_F(FontComponent, CreationFailuresReturnTheNullIdWithTheirTexts) {
  const String failed = u"CFont: Font の作成に失敗しました。";
  const String sizeText = u"Font のサイズは 1 以上 128 以下にしてください。";
  const String longText = u"フォントの名前が長すぎるため、Font の作成に失敗しました。";
  struct Case {
    String name;
    int32 size;
    std::vector<String> texts;
  };
  // An empty name gives one text, while the other failures give the reason first and then the
  // general one. Sizes 0 and 129 and a name of 32 units sit just outside the limits.
  const Case cases[] = {
      {u"", 20, {u"CFont: 空のフォント名です。"}},
      {u"Face", 0, {sizeText, failed}},
      {u"Face", 129, {sizeText, failed}},
      {String(32, u'a'), 20, {longText, failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Starts at a value other than the failure id, so the 0 checked below must come from create.
    uint32 id = 1;
    EXPECT_EQ(logged([&] { id = env.fonts().create(c.name, c.size, FontStyle::Regular); }), c.texts);
    EXPECT_EQ(id, 0u);
  }
  // The accepted ends of the ranges: 31 units for the name, 1 and 128 for the size.
  EXPECT_NE(env.fonts().create(String(31, u'a'), 1, FontStyle::Regular), 0u);
  EXPECT_NE(env.fonts().create(u"Face", 128, FontStyle::Regular), 0u);
}

TEST_F(FontComponent, TheAtlasStartsAtAHeightGivenByTheSize) {
  // Each change of height is tested on both sides: 16 gives 160 and 17 gives 256, then the steps
  // lie between 32 and 33 and between 64 and 65.
  const std::pair<int32, int32> cases[] = {{16, 160}, {17, 256}, {32, 256}, {33, 384},
                                           {64, 384}, {65, 512}, {128, 512}};
  for (const auto& [size, height] : cases) {
    SCOPED_TRACE(size);
    const uint32 id = env.fonts().create(u"Face", size, FontStyle::Regular);
    EXPECT_TRUE(env.data(id).atlas.isEmpty()) << "made by the first text";
    env.fonts().draw(id, u"A", {0, 0}, 1.0, Color(255, 255, 255));
    EXPECT_EQ(env.data(id).atlas.size(), (Size{1024, height}));
    EXPECT_EQ(env.data(id).atlas.format(), TextureFormat::A8_Unorm);
  }
}

TEST_F(FontComponent, StylesAskTheLayerForTheirHeightAndWeight) {
  struct Case {
    FontStyle style;
    int32 height, weight;
    bool italic;
  };
  // The fixed metrics make a line twice the requested size, so 20 gives 40. Outline asks for four
  // times that, 160, since its glyphs are reduced by four on the way into the atlas. An unknown
  // style value gets the regular height and weight but is still reported back unchanged.
  const Case cases[] = {{FontStyle::Regular, 40, 400, false},         {FontStyle::Bold, 40, 700, false},
                        {FontStyle::BitmapBoldItalic, 40, 700, true}, {FontStyle::Italic, 40, 400, true},
                        {FontStyle::Outline, 160, 400, false},        {static_cast<FontStyle>(42), 40, 400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    const uint32 id = env.fonts().create(u"Face", 20, c.style);
    const TextMetrics& tm = env.fonts().metrics(id);
    EXPECT_EQ(tm.tmHeight, c.height);
    EXPECT_EQ(tm.tmWeight, c.weight);
    EXPECT_EQ(tm.tmItalic != 0, c.italic);
    EXPECT_EQ(env.fonts().style(id), c.style);
    EXPECT_EQ(env.fonts().size(id), 20);
    EXPECT_EQ(env.fonts().name(id), u"Face");
    EXPECT_EQ(env.data(id).bitmap, c.style == FontStyle::BitmapBoldItalic);
  }
}

TEST_F(FontComponent, TheOutlineStyleChangesOnlyBeforeTheFirstText) {
  const uint32 id = env.fonts().create(u"Face", 20, FontStyle::Outline);
  OutlineStyle red;
  red.outlineColor = Color(255, 0, 0);
  red.width = 2.0;
  EXPECT_TRUE(env.fonts().changeOutlineStyle(id, red));
  env.fonts().draw(id, u"A", {0, 0}, 1.0, Color(255, 255, 255));
  OutlineStyle blue = red;
  blue.outlineColor = Color(0, 0, 255);
  // The atlas now holds a cell with a red stroke, which a new style would no longer match: the
  // call returns false and the old colour and width stay.
  EXPECT_FALSE(env.fonts().changeOutlineStyle(id, blue));
  EXPECT_EQ(env.fonts().outlineStyle(id).outlineColor, Color(255, 0, 0));
  EXPECT_EQ(env.fonts().outlineStyle(id).width, 2.0);
}

TEST_F(FontComponent, RegisteringAFileTwiceWarnsAndSucceeds) {
  const std::string dir = ::testing::TempDir() + "tlv-font-register-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/face.ttf";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // registered. Its content is no real font; the fake back end takes it all the same.
  std::ofstream(file) << "glyphs";
  const String path = FromUTF8(file);
  EXPECT_EQ(logged([&] { EXPECT_TRUE(env.fonts().registerFontFile(path)); }), std::vector<String>{});
  EXPECT_EQ(logged([&] { EXPECT_TRUE(env.fonts().registerFontFile(path)); }),
            std::vector<String>{u"フォント \"" + path + u"\" はすでにシステムに登録されています。"});
  const String missing = FromUTF8(dir + "/missing.ttf");
  EXPECT_EQ(logged([&] { EXPECT_FALSE(env.fonts().registerFontFile(missing)); }),
            std::vector<String>{u"システムに登録しようとしたフォント \"" + missing + u"\" が見つかりませんでした。"});
  std::filesystem::remove_all(dir);

  const String readerText = u"IReader からのフォントのシステム登録に失敗しました。";
  ByteArray closed;
  EXPECT_EQ(logged([&] { EXPECT_FALSE(env.fonts().registerFontFromReader(closed)); }), std::vector<String>{readerText});
  const char bytes[] = "font bytes";
  ByteArray open(bytes, sizeof bytes);
  open.setPos(5);
  EXPECT_TRUE(env.fonts().registerFontFromReader(open));
}

TEST_F(FontComponent, InitInstallsTheZippedEngineFontsIntoTheCache) {
  const std::string cache = ::testing::TempDir() + "tlv-font-cache-" + std::to_string(::getpid());
  ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
  // The variable is set before this reset, so the directory looked up next lies in the test's own
  // folder and not in the user's cache.
  detail::resetEngineCacheDirectory();
  const String fontsDir = detail::getEngineCacheDirectory() + u"fonts/";
  // The fixture archives: 64600 holds the right entry, 64601 an entry under another name,
  // 64602 is no archive, the others are missing.
  EXPECT_EQ(logged([&] { EXPECT_TRUE(env.fonts().init()); }),
            std::vector<String>{u"フォント mplus-1p-thin: インストールに失敗しました。"});
  EXPECT_TRUE(FileSystem::Exists(fontsDir + u"umeplus-p-gothic.ttf"));
  EXPECT_FALSE(FileSystem::Exists(fontsDir + u"mplus-1p-light.ttf"));
  // After init, id 0 is a usable font; its size of 24 explains the height of 48 read through the
  // unknown id.
  EXPECT_EQ(env.fonts().name(0), u"Meiryo");
  EXPECT_EQ(env.fonts().size(0), 24);
  EXPECT_EQ(env.fonts().metrics(12345).tmHeight, 48) << "an unknown id reads the null font";

  // The next start finds the installed file, registers it again, and says it is known.
  EXPECT_EQ(
      logged([&] { EXPECT_TRUE(env.fonts().init()); }),
      (std::vector<String>{u"フォント \"" + fontsDir + u"umeplus-p-gothic.ttf\" はすでにシステムに登録されています。",
                           u"フォント mplus-1p-thin: インストールに失敗しました。"}));
  std::filesystem::remove_all(cache);
  detail::resetEngineCacheDirectory();
}

TEST_F(FontComponent, TheHandleCountsItsCreationAndGivesItsIdBack) {
  using tlv::testing::CountingProfiler;
  uint32 id = 0;
  {
    const Font font(20, u"Face");
    EXPECT_EQ(CountingProfiler::created, 1);
    id = font.id();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(font.height(), 40);
    // The copy shares the id and creates nothing. Two handles end with the block, yet the font is
    // released once, so the count reaches 2 with the atlas and not 3.
    const Font copy = font;
    const RectF drawn = font(u"AB").draw(10, 20, Color(255, 0, 0));
    EXPECT_EQ(CountingProfiler::created, 2) << "and its atlas";
    EXPECT_EQ(drawn, font.draw(u"AB", {10, 20}));
    EXPECT_EQ(font.region(u"AB", {10, 20}), (Rect{10, 20, static_cast<int32>(drawn.w), 40}));
    EXPECT_EQ(font.countFittingCharacters(u"ABC", drawn.w + 2), 2) << "advances count, the right bearing too";
    EXPECT_EQ(CountingProfiler::released, 0);
  }
  EXPECT_EQ(CountingProfiler::released, 2) << "the font and its atlas, once";
  EXPECT_EQ(env.fonts().find(id), nullptr) << "erased, and no null font without init";
  const Font failed(0, u"Face");
  EXPECT_TRUE(failed.isEmpty());
  EXPECT_EQ(CountingProfiler::created, 3) << "a failed creation counts too";
}

TEST_F(FontComponent, DrawAtCentresTheRegionWithIntegerHalves) {
  // Eight boxes of 10 pixels advancing 13 measure 8 x 13 - 1 - 2 = 101; lines 20 x 1.55 = 31.
  const Font font(10, u"Face");
  ASSERT_EQ(font.region(u"AAAAAAAA", {}, 1.55), (Rect{0, 0, 101, 31}));
  env.quads().clear();
  const RectF r = font.drawAt(u"AAAAAAAA", {100, 100}, Color(255, 255, 255), 1.55);
  // In integers 101 / 2 = 50 and 31 / 2 = 15, so the corner is (100 - 50, 100 - 15) = (50, 85);
  // real halves would give 49.5 and 84.5.
  EXPECT_EQ(r, (RectF{50, 85, 101, 31}));
  ASSERT_EQ(env.quads().size(), 8u);
  EXPECT_EQ(env.quads()[0].rect.left, 50.0f) << "the first cell starts at the box's left";
  // The box stands on the baseline, so its top is the line's top plus the ascent minus the box's
  // height.
  EXPECT_EQ(env.quads()[0].rect.top, 85.0f + fake::Ascent(20) - fake::BoxSize(20));
}

} // namespace
} // namespace tlv::test
