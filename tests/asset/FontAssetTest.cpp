// Font assets on the fixed-metrics font layer: created at the first lookup and shared, the
// update hook, release, copies of the data, and fonts that cannot be made.
#include <gtest/gtest.h>

#include <memory>

#include "AssetFixture.hpp"
#include "asset/FontAsset.hpp"
#include "text/CFont.hpp"

namespace tlv::test {
namespace {

using tlv::testing::CountingProfiler;

class FontAssets : public ::testing::Test {
protected:
  // A failed start-up ends the test before its body. Reading the log once drops what start-up
  // wrote, so a test's expected lines hold its own entries alone.
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    env.written();
  }
  CFont& fonts() { return *static_cast<CFont*>(TalvoEngine::GetFont()); }

  AssetEngine env;
};

// Follows the profiler's count: 0 after two registrations, 1 after the first lookup of "24", 2
// after "12", and 3 when "18" is loaded at registration.
TEST_F(FontAssets, TheFontIsMadeAtTheFirstLookupAndShared) {
  ASSERT_TRUE(FontAsset::Register(u"24", FontAssetData(24, u"Face", FontStyle::Bold)));
  ASSERT_TRUE(FontAsset::Register(u"12", FontAssetData(12, u"Face")));
  EXPECT_EQ(CountingProfiler::created, 0) << "nothing made at registration";

  const FontAsset big(u"24");
  ASSERT_FALSE(big.isEmpty());
  EXPECT_EQ(fonts().size(big.id()), 24);
  EXPECT_EQ(fonts().name(big.id()), u"Face");
  EXPECT_EQ(fonts().style(big.id()), FontStyle::Bold);
  const int32 bigHeight = big.height();
  // Five more handles, with a frame after each, must give the same id and leave the count at 1.
  for (int frame = 0; frame < 5; ++frame) {
    const FontAsset again(u"24");
    EXPECT_EQ(again.id(), big.id());
    EXPECT_EQ(again.height(), bigHeight);
    env.frames();
  }
  EXPECT_EQ(CountingProfiler::created, 1);
  const FontAsset small(u"12");
  EXPECT_LT(small.height(), bigHeight);
  EXPECT_EQ(CountingProfiler::created, 2);

  EXPECT_TRUE(
      FontAsset::Register(u"18", FontAssetData(18, u"Face", FontStyle::Regular, {}, AssetParameter::PreloadNow)));
  EXPECT_EQ(CountingProfiler::created, 3) << "made at registration";
  // The refused data asks for size 30, so the size 18 read next shows that it replaced nothing.
  // This refusal and the lookup of "none" write the two lines expected below, in that order.
  EXPECT_FALSE(FontAsset::Register(u"18", FontAssetData(30, u"Face")));
  EXPECT_EQ(fonts().size(FontAsset(u"18").id()), 18) << "the first registration holds";
  EXPECT_TRUE(FontAsset(u"none").isEmpty());
  EXPECT_EQ(env.written(),
            (std::vector<LogLine>{
                {LogLevel::Fail, u"Font アセット名 \"18\" はすでに登録されています。違う名前を使用してください。"},
                {LogLevel::Fail, u"登録されていない Font アセット \"none\" を取得しようとしました。"}}));
}

// The hook needs both the HotReload flag and a function; with both it runs once a frame, so three
// frames give 3 calls.
TEST_F(FontAssets, TheUpdateHookRunsOnlyWithHotReload) {
  struct Case {
    const char* name;
    AssetParameter parameter;
    bool hook;
    int calls;
  };
  const Case cases[] = {
      {"hot reload, no hook", AssetParameter::HotReload, false, 0},
      {"hook without hot reload", AssetParameter::None, true, 0},
      {"hot reload and hook", AssetParameter::HotReload, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    FontAssetData::Hook hook;
    if (c.hook) hook = [&calls](FontAssetData&) { return ++calls, true; };
    const String name = FromUTF8(c.name);
    ASSERT_TRUE(FontAsset::Register(name, FontAssetData(20, u"Face", FontStyle::Regular, {}, c.parameter, {}, hook)));
    const FontAsset font(name);
    // Taken after the first lookup has made the font, so the frames and the second lookup must add
    // nothing, even when the hook answers true.
    const int created = CountingProfiler::created;
    env.frames(3);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(FontAsset(name).id(), font.id());
    EXPECT_EQ(CountingProfiler::created, created);
    // The hook refers to this row's `calls`, so the asset holding it must go before that variable
    // does.
    env.assets().unregister(u"Font", name);
  }
}

// The release reaches the asset through its tag. `first` is still held, so its font can be read
// afterwards, and the count is 2: one font for each lookup.
TEST_F(FontAssets, AReleasedFontIsMadeAnewAtTheNextLookup) {
  ASSERT_TRUE(FontAsset::Register(u"24", FontAssetData(24, u"Face", FontStyle::Regular, {u"result"})));
  const FontAsset first(u"24");
  EXPECT_TRUE(env.assets().releaseByTag(u"Font", u"result"));
  env.frames();
  const FontAsset second(u"24");
  EXPECT_NE(second.id(), first.id());
  EXPECT_FALSE(second.isEmpty());
  EXPECT_EQ(fonts().size(first.id()), 24) << "the first handle keeps its font";
  EXPECT_EQ(CountingProfiler::created, 2);
}

// The hook counts its runs: one for the caller's preload, none for the lookup that shares that
// font, and a second one for the lookup after the release.
TEST_F(FontAssets, TheRegisteredCopySharesTheFontAndCopiesTheHooks) {
  int preloads = 0;
  // The hook fills the data it is given, not the captured variable, so the same function serves
  // both the caller's object and the registered copy.
  FontAssetData data(16, u"Face", FontStyle::Italic, {}, AssetParameter::None, [&preloads](FontAssetData& d) {
    ++preloads;
    d.font = Font(d.size, d.name, d.style);
    return !d.font.isEmpty();
  });
  ASSERT_TRUE(data.preload());
  const uint32 made = data.font.id();
  ASSERT_TRUE(FontAsset::Register(u"16", data));
  EXPECT_EQ(FontAsset(u"16").id(), made) << "already made: the copy shares it";
  EXPECT_EQ(preloads, 1);

  EXPECT_TRUE(env.assets().release(u"Font", u"16"));
  // Releasing the registered asset empties its own font handle; the caller's still holds the old
  // font, which also keeps that id in use while the new font is made.
  EXPECT_EQ(data.font.id(), made) << "the caller's data is apart from the registered copy";
  const FontAsset remade(u"16");
  EXPECT_EQ(preloads, 2) << "the registered copy calls the copied hook";
  EXPECT_NE(remade.id(), made);
  EXPECT_EQ(fonts().style(remade.id()), FontStyle::Italic);
}

// Size 0 is below the allowed 1 to 128. The failure is not remembered: three lookups count 3
// creations in the profiler, though no font results, and write the same pair of lines three times.
TEST_F(FontAssets, AFontThatCannotBeMadeIsTriedAtEveryLookup) {
  ASSERT_TRUE(FontAsset::Register(u"0", FontAssetData(0, u"Face")));
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(FontAsset(u"0").isEmpty());
    env.frames();
  }
  EXPECT_EQ(CountingProfiler::created, 3);
  const LogLine size{LogLevel::Fail, u"Font のサイズは 1 以上 128 以下にしてください。"};
  const LogLine failed{LogLevel::Fail, u"CFont: Font の作成に失敗しました。"};
  EXPECT_EQ(env.written(), (std::vector{size, failed, size, failed, size, failed}));
  // False here reports the failed load, not a refused name: the asset is registered all the same.
  EXPECT_FALSE(
      FontAsset::Register(u"also 0", FontAssetData(0, u"Face", FontStyle::Regular, {}, AssetParameter::PreloadNow)));
  EXPECT_TRUE(env.assets().isRegistered(u"Font", u"also 0"));
}

} // namespace
} // namespace tlv::test
