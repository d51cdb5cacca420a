// Texture assets on the recording GPU fake with the real file monitor on a temporary folder:
// loading on demand and sharing, hot reload frame by frame, release, resources, failures, hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "AssetFixture.hpp"
#include "asset/TextureAsset.hpp"

namespace tlv::test {
namespace {

using tlv::testing::CountingProfiler;

const Color Red(255, 0, 0), Blue(0, 0, 255), Green(0, 200, 0);

// The expected texels of a picture in one colour: `count` is width times height, so a 4 by 3
// picture compares with 12 equal colours.
std::vector<Color> filled(int32 count, const Color& c) { return std::vector<Color>(static_cast<size_t>(count), c); }

class TextureAssets : public ::testing::Test {
protected:
  // Lines logged while the engine started are taken and dropped here, so that a later comparison
  // with written() holds only what the test itself caused.
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    env.written();
  }
  // What the game sees of an asset this frame.
  struct Seen {
    uint32 id;
    Size size;
    // Equality covers both members, so one EXPECT_EQ checks the id and the size together.
    bool operator==(const Seen&) const = default;
  };
  // Every call is a real lookup and so may load the asset. The handle ends on return and only its
  // numbers are kept. The empty texture shows as id 0 with size 16 by 16.
  Seen seen(const String& name) {
    const TextureAsset t(name);
    return {t.id(), t.size()};
  }

  AssetEngine env;
};

TEST_F(TextureAssets, LookupsShareOneLoadAndCountNothing) {
  const String path = env.writePicture("girl.png", 4, 3, Red);
  ASSERT_TRUE(TextureAsset::Register(u"girl", path));
  EXPECT_EQ(CountingProfiler::created, 0) << "nothing loads at registration";

  const TextureAsset first(u"girl");
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(first.size(), (Size{4, 3}));
  EXPECT_EQ(env.texels(first), filled(12, Red));
  EXPECT_TRUE(env.gpu.textures().hasMipmaps(first.id())) << "the default mode is mipmapped";
  EXPECT_EQ(CountingProfiler::created, 1);

  // The game's draw looks the name up every frame.
  for (int frame = 0; frame < 40; ++frame) {
    // Each pass makes a handle that ends with the statement. The counts after the loop must still
    // be one created and none released, so neither a lookup nor the end of a handle may touch the
    // texture the asset holds.
    EXPECT_EQ(TextureAsset(u"girl").id(), first.id());
    env.frames();
  }
  EXPECT_EQ(CountingProfiler::created, 1);
  EXPECT_EQ(CountingProfiler::released, 0);
  EXPECT_TRUE(env.written().empty());
}

// A name written out is looked up as it is; one held in a longer array ends at its first zero,
// as the String of it would. An unknown one gives the empty texture either way.
TEST_F(TextureAssets, NamesWrittenOutFindWhatTheirStringsFind) {
  ASSERT_TRUE(TextureAsset::Register(u"background1", env.writePicture("background.png", 4, 3, Blue)));
  const TextureAsset byString(String(u"background1"));
  ASSERT_FALSE(byString.isEmpty());
  // The name takes 11 of the 16 elements and the other five are zeros. A lookup that took the
  // array's length for the name's length would search for a different name and find nothing.
  char16_t padded[16] = u"background1";
  // Differs from the registered name in its last character only, so a comparison that stops early
  // would wrongly find the asset.
  const char16_t unknown[] = u"background2";
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(TextureAsset(u"background1").id(), byString.id());
    EXPECT_EQ(TextureAsset(padded).id(), byString.id());
    EXPECT_TRUE(TextureAsset(unknown).isEmpty());
    EXPECT_TRUE(TextureAsset(u"").isEmpty());
    env.frames();
  }
}

TEST_F(TextureAssets, WithoutHotReloadTheFileIsWatchedButChangesAreNotActedOn) {
  const String path = env.writePicture("tree.png", 2, 2, Red);
  ASSERT_TRUE(TextureAsset::Register(u"tree", path, TextureDesc::Unmipped, {}, AssetParameter::None));
  EXPECT_EQ(env.monitor().watchedFolderCount(), 0u);
  const TextureAsset before(u"tree");
  EXPECT_EQ(env.monitor().watchedFolderCount(), 1u) << "watched once loaded";

  // The new picture differs in size and colour, 3 by 1 blue against 2 by 2 red, so a reload would
  // show in the id, in the number of texels and in their values.
  env.writePicture("tree.png", 3, 1, Blue);
  env.frames(3);
  const TextureAsset after(u"tree");
  EXPECT_EQ(after.id(), before.id());
  EXPECT_EQ(env.texels(after), filled(4, Red));
  EXPECT_EQ(CountingProfiler::created, 1);
}

TEST_F(TextureAssets, HotReloadTakesEachModificationInTheNextFrameAndIgnoresRemoval) {
  const String path = env.writePicture("enemy.png", 2, 2, Red);
  ASSERT_TRUE(TextureAsset::Register(u"enemy", path, TextureDesc::Unmipped, {}, AssetParameter::HotReload));
  const TextureAsset red(u"enemy");
  env.frames(2);
  EXPECT_EQ(seen(u"enemy"), (Seen{red.id(), {2, 2}})) << "no change, no reload";

  // Saved over: the next frame loads it; the handle taken before keeps the old texture.
  env.writePicture("enemy.png", 3, 1, Blue);
  // One frame must be enough: the change is reported and acted on before the lookup that follows.
  env.frames();
  const TextureAsset blue(u"enemy");
  EXPECT_NE(blue.id(), red.id());
  EXPECT_EQ(blue.size(), (Size{3, 1}));
  EXPECT_EQ(env.texels(blue), filled(3, Blue));
  // Both textures exist at once: the asset has moved on to the blue one, while the old handle
  // alone keeps the red one readable.
  EXPECT_EQ(env.texels(red), filled(4, Red));
  EXPECT_EQ(CountingProfiler::created, 2);
  env.frames(3);
  EXPECT_EQ(TextureAsset(u"enemy").id(), blue.id()) << "one change, one reload";

  // Deleted: the change is taken and dropped; the texture stays.
  std::filesystem::remove(env.folder.native("enemy.png"));
  env.frames(3);
  EXPECT_EQ(TextureAsset(u"enemy").id(), blue.id());
  EXPECT_EQ(CountingProfiler::created, 2);

  // Written again afterwards: still watched, reloaded.
  env.writePicture("enemy.png", 1, 2, Green);
  env.frames();
  const TextureAsset green(u"enemy");
  EXPECT_EQ(green.size(), (Size{1, 2}));
  EXPECT_EQ(env.texels(green), filled(2, Green));
  EXPECT_EQ(CountingProfiler::created, 3);
  EXPECT_TRUE(env.written().empty());
}

TEST_F(TextureAssets, AFailedReloadLeavesTheEmptyTextureUntilALookupLoadsAgain) {
  const String path = env.writePicture("card.png", 2, 2, Red);
  // Preloading matters here: the picture is loaded, and therefore watched, before the file is
  // spoiled, so the next frame has a change to act on.
  ASSERT_TRUE(TextureAsset::Register(u"card", path, TextureDesc::Unmipped, {},
                                     AssetParameter::HotReload | AssetParameter::PreloadNow));
  const uint32 loaded = TextureAsset(u"card").id();
  ASSERT_NE(loaded, 0u);

  env.folder.write("card.png", "half a picture");
  env.frames();
  EXPECT_EQ(seen(u"card"), (Seen{0, {16, 16}})) << "the lookup tries the broken file again";
  env.writePicture("card.png", 1, 1, Blue);
  env.frames(2); // the asset has nothing loaded, so it watches no more
  // This lookup does the loading, not the two frames before it; a handle made before them would
  // have needed the file to be whole already.
  const TextureAsset repaired(u"card");
  EXPECT_EQ(repaired.size(), (Size{1, 1}));
  EXPECT_EQ(env.texels(repaired), filled(1, Blue));
}

TEST_F(TextureAssets, PreloadAtRegistrationOfAMissingFileGivesFalseAndTheAssetStays) {
  const String path = env.folder / "later.png";
  EXPECT_FALSE(TextureAsset::Register(u"later", path, {}, AssetParameter::PreloadNow));
  EXPECT_TRUE(env.assets().isRegistered(u"Texture", u"later"));
  EXPECT_EQ(CountingProfiler::created, 0) << "a missing file is not loaded";
  // An asset whose file is missing stays registered and can be asked for in every frame; each
  // lookup gives the empty texture and the next one tries again.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(seen(u"later"), (Seen{0, {16, 16}})) << "the null texture";
    env.frames();
  }
  env.writePicture("later.png", 2, 1, Green);
  EXPECT_EQ(seen(u"later").size, (Size{2, 1})) << "the next lookup loads it";
  // The path is good by now, so only the name can be the reason for the refusal. It leaves the
  // single log line compared at the end.
  EXPECT_FALSE(TextureAsset::Register(u"later", path)) << "the name is taken";

  const String now = env.writePicture("now.png", 1, 1, Red);
  EXPECT_TRUE(TextureAsset::Register(u"now", now, {}, AssetParameter::PreloadNow));
  // One load for "later" at its first lookup with a file, one for "now" at registration. The
  // failed attempts on the missing file and the refused registration add nothing.
  EXPECT_EQ(CountingProfiler::created, 2) << "loaded at registration";
  EXPECT_EQ(
      env.written(),
      (std::vector<LogLine>{
          {LogLevel::Fail, u"Texture アセット名 \"later\" はすでに登録されています。違う名前を使用してください。"}}));
}

TEST_F(TextureAssets, ReleasedAssetsLoadAgainAtTheNextLookup) {
  const String path = env.writePicture("sky.png", 2, 2, Blue);
  // Both assets name the same file, yet the preload creates two textures: loads are shared by
  // asset name, not by path.
  ASSERT_TRUE(TextureAsset::Register(u"sky", path, {u"title"}));
  ASSERT_TRUE(TextureAsset::Register(u"sea", path, {u"title"}));
  ASSERT_TRUE(TextureAsset::PreloadAll());
  const TextureAsset sky(u"sky");
  EXPECT_EQ(CountingProfiler::created, 2);

  struct Case {
    const char* how;
    std::function<bool()> release;
  };
  // The cases run in this order on one engine, and each starts with "sky" loaded by the lookup
  // that ended the case before. "sea" is not looked up again after the release by tag, so the
  // group release must also succeed with an unloaded member.
  const Case cases[] = {
      {"by name", [&] { return env.assets().release(u"Texture", u"sky"); }},
      {"by tag", [&] { return env.assets().releaseByTag(u"Texture", u"title"); }},
      {"the group", [&] { return env.assets().releaseGroup(u"Texture"); }},
  };
  uint32 last = sky.id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Taken anew in each case, because only the lookup of "sky" may add a texture: a release must
    // not load anything again by itself.
    const int created = CountingProfiler::created;
    EXPECT_TRUE(c.release());
    env.frames();
    const TextureAsset again(u"sky");
    EXPECT_NE(again.id(), last);
    EXPECT_EQ(env.texels(again), filled(4, Blue));
    EXPECT_EQ(CountingProfiler::created, created + 1);
    last = again.id();
  }
  EXPECT_EQ(env.texels(sky), filled(4, Blue)) << "a handle taken before the release keeps its texture";
}

TEST_F(TextureAssets, AnEmbeddedPictureLoadsAndIsNeverWatched) {
  // Hot reload is asked for on purpose: a resource has no file to watch, so the flag must have no
  // effect rather than cause a failure.
  ASSERT_TRUE(TextureAsset::Register(u"splash", u"/101", TextureDesc::Unmipped, {}, AssetParameter::HotReload));
  const TextureAsset splash(u"splash");
  EXPECT_EQ(splash.size(), (Size{600, 150}));
  env.frames(3);
  EXPECT_EQ(TextureAsset(u"splash").id(), splash.id());
  EXPECT_EQ(env.monitor().watchedFolderCount(), 0u);
  EXPECT_TRUE(env.written().empty()) << "the file monitor was never asked";

  EXPECT_FALSE(TextureAsset::Register(u"nothing", u"/4321", {}, AssetParameter::PreloadNow)) << "no such resource";
}

TEST_F(TextureAssets, AFileThatCannotBeDecodedGivesTheEmptyTextureAtEveryLookup) {
  const String path = env.folder.write("broken.png", "\x89PNG but nothing else");
  EXPECT_FALSE(TextureAsset::Register(u"broken", path, {}, AssetParameter::PreloadNow));
  EXPECT_TRUE(TextureAsset(u"broken").isEmpty());
  EXPECT_TRUE(TextureAsset(u"broken").isEmpty());
  // The three are the preload at registration and the two lookups. The count is checked before
  // PreloadAll, which makes an attempt of its own.
  EXPECT_EQ(CountingProfiler::created, 3) << "every attempt creates, and fails";
  EXPECT_FALSE(TextureAsset::PreloadAll());
  EXPECT_EQ(env.monitor().watchedFolderCount(), 0u);
}

TEST_F(TextureAssets, UnregisteringDropsTheAssetsShareAndItsWatch) {
  const String path = env.writePicture("bullet.png", 1, 1, Red);
  ASSERT_TRUE(TextureAsset::Register(u"bullet", path, {}, AssetParameter::HotReload | AssetParameter::PreloadNow));
  const TextureAsset held(u"bullet");
  EXPECT_EQ(env.monitor().watchedFolderCount(), 1u);
  TextureAsset::Unregister(u"bullet");
  EXPECT_EQ(env.monitor().watchedFolderCount(), 0u);
  EXPECT_TRUE(TextureAsset(u"bullet").isEmpty());
  EXPECT_EQ(env.texels(held), filled(1, Red)) << "the handle still holds the texture";
  // The second call finds no such name. It logs a warning, whereas the lookup before it logged a
  // failure; the first call, which did remove the asset, logged nothing.
  TextureAsset::Unregister(u"bullet");
  EXPECT_EQ(env.written(),
            (std::vector<LogLine>{
                {LogLevel::Fail, u"登録されていない Texture アセット \"bullet\" を取得しようとしました。"},
                {LogLevel::Warning, u"登録されていない Texture アセット \"bullet\" を登録解除しようとしました。"}}));
}

TEST_F(TextureAssets, HooksReplaceTheDefaultSteps) {
  int updates = 0;
  // The data is built by hand with three hooks, for loading, the frame update and release. The
  // loading hook makes the picture itself, so the path is never opened.
  auto data = std::make_unique<TextureAssetData>(
      u"no file", TextureDesc::Unmipped, Array<String>{}, AssetParameter::HotReload,
      [](TextureAssetData& d) {
        d.texture = Texture(Array<Image>{Image(2, 1, Green)}, d.desc);
        return true;
      },
      [&](TextureAssetData&) { return ++updates, true; }, [](TextureAssetData&) { return false; });
  ASSERT_TRUE(env.assets().registerAsset(TextureAsset::GroupName(), u"made", std::move(data), false));
  const TextureAsset made(u"made");
  EXPECT_EQ(env.texels(made), filled(2, Green));
  env.frames(4);
  // Four frames give four calls, so the update hook runs exactly once in each frame while the
  // asset is loaded.
  EXPECT_EQ(updates, 4);
  EXPECT_FALSE(env.assets().release(u"Texture", u"made"));
  EXPECT_EQ(TextureAsset(u"made").id(), made.id()) << "the release hook kept the texture";
  EXPECT_EQ(env.monitor().watchedFolderCount(), 0u);
}

} // namespace
} // namespace tlv::test
