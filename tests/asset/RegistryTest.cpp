// The asset registry on assets that count their calls: registration and ownership, loading on
// demand, the group and tag forms, the per-frame update and the texts the logger writes.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>

#include "AssetFixture.hpp"

namespace tlv::test {
namespace {

// What one counting asset was asked, and what it answers.
struct Calls {
  // Counters raised by the asset's methods and, for `destroyed`, by its destructor.
  int preload = 0, update = 0, release = 0, destroyed = 0;
  // The answers are read at each call, so a test can turn a registered asset from failing to
  // succeeding by changing them.
  bool preloads = true, updates = true, releases = true;
};

// Keeps a reference to its Calls, so the counters can still be read once the registry has
// destroyed the asset. The Calls must outlive it, as the destructor writes to them too.
class CountingAsset : public IAsset {
public:
  explicit CountingAsset(Calls& calls, Array<String> tags = {}) : calls_(calls), tags_(std::move(tags)) {}
  ~CountingAsset() override { ++calls_.destroyed; }
  // The comma counts the call first and then gives the answer, so a failing call is counted as
  // well; update and release do the same.
  bool preload() override { return ++calls_.preload, calls_.preloads; }
  bool update() override { return ++calls_.update, calls_.updates; }
  bool release() override { return ++calls_.release, calls_.releases; }
  const Array<String>& getTags() const override { return tags_; }

private:
  Calls& calls_;
  Array<String> tags_;
};

std::unique_ptr<IAsset> counting(Calls& calls, Array<String> tags = {}) {
  return std::make_unique<CountingAsset>(calls, std::move(tags));
}

LogLine fail(const String& text) { return {LogLevel::Fail, text}; }
LogLine warning(const String& text) { return {LogLevel::Warning, text}; }

// Each test gets a fresh engine and hands out counters with calls(), one for each asset. Assets
// enter through add(), or through registerAsset directly where the test needs to keep the pointer.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    // Drops what start-up wrote, so the later checks for an empty log speak of the registry alone.
    env.written();
  }
  // The result is registerAsset's: false for a taken name, but also for an asset that was
  // registered and whose immediate load failed.
  bool add(const String& type, const String& name, Calls& calls, Array<String> tags = {}, bool preloadNow = false) {
    return assets().registerAsset(type, name, counting(calls, std::move(tags)), preloadNow);
  }
  CAsset& assets() { return env.assets(); }
  // Counters that outlive the engine, which destroys the assets still registered.
  Calls& calls() { return store_.emplace_back(); }

private:
  // A deque, because growing it at the end leaves references to earlier elements valid, and tests
  // and assets hold such references. It is declared before `env` since members are destroyed in
  // reverse order: the engine goes first, while the counters its assets write to still exist.
  std::deque<Calls> store_;

protected:
  AssetEngine env;
};

// Two assets compete for one name. The refused one must come back untouched, and the first must
// stay reachable at the same address after more assets are added.
TEST_F(Registry, ATakenNameIsRefusedAndTheFirstAssetKept) {
  Calls &first = calls(), &second = calls(), &other = calls();
  ASSERT_TRUE(add(u"Texture", u"girl", first));
  std::unique_ptr<IAsset> refused = counting(second);
  // std::move only permits the transfer; the pointer is checked below to be still set, so a
  // refusal must not take it. Immediate loading is asked for to show that a refused asset is not
  // loaded either.
  EXPECT_FALSE(assets().registerAsset(u"Texture", u"girl", std::move(refused), true));
  EXPECT_EQ(env.written(),
            (std::vector{fail(u"Texture アセット名 \"girl\" はすでに登録されています。違う名前を使用してください。")}));
  ASSERT_TRUE(refused) << "the refused asset stays with the caller";
  EXPECT_EQ(second.preload, 0);
  refused.reset();
  EXPECT_EQ(second.destroyed, 1);

  EXPECT_EQ(first.destroyed, 0);
  IAsset* found = assets().getAsset(u"Texture", u"girl");
  ASSERT_NE(found, nullptr);
  // Registration did not load it, so this one load comes from the lookup above.
  EXPECT_EQ(first.preload, 1);

  // The same name in another group, and names that differ in any code unit, are other assets.
  EXPECT_TRUE(add(u"Font", u"girl", other));
  // The names differ from "girl" in case, by a trailing space, by a missing letter and by
  // full-width letters: no folding, trimming or prefix match may join them.
  for (const char16_t* name : {u"Girl", u"girl ", u"gir", u"ｇｉｒｌ"}) {
    Calls& c = calls();
    EXPECT_TRUE(add(u"Texture", name, c)) << ToUTF8(String(name));
  }
  EXPECT_EQ(assets().getAsset(u"Texture", u"girl"), found);
  EXPECT_TRUE(env.written().empty());
}

// A failed load leaves the asset registered and is not remembered as final, so a lookup can
// succeed later without a new registration.
TEST_F(Registry, AFailedLoadAtRegistrationKeepsTheAssetAndEveryLookupTriesAgain) {
  Calls &lazy = calls(), &eager = calls();
  eager.preloads = false;
  EXPECT_TRUE(add(u"Sound", u"bgm", lazy));
  EXPECT_EQ(lazy.preload, 0) << "registered, not loaded";
  // False because the load failed, not because the name was refused; isRegistered below tells the
  // two apart.
  EXPECT_FALSE(add(u"Sound", u"jump", eager, {}, true));
  EXPECT_EQ(eager.preload, 1);
  EXPECT_TRUE(assets().isRegistered(u"Sound", u"jump"));
  EXPECT_FALSE(assets().isRegistered(u"Sound", u"Jump"));
  EXPECT_FALSE(assets().isRegistered(u"Texture", u"jump"));

  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(assets().getAsset(u"Sound", u"jump"), nullptr);
    EXPECT_FALSE(assets().preload(u"Sound", u"jump"));
    env.frames();
  }
  // One load at registration, then three frames with one getAsset and one preload each: 1 + 3 * 2
  // = 7. The frames' own updates load nothing.
  EXPECT_EQ(eager.preload, 7);
  // The asset reads this through its reference, so the one already registered now succeeds.
  eager.preloads = true;
  EXPECT_NE(assets().getAsset(u"Sound", u"jump"), nullptr);
  EXPECT_EQ(eager.destroyed, 0);
  EXPECT_TRUE(env.written().empty()) << "a failing load is not the registry's to report";
}

// Calls that fail each frame must not flood the log. Each row makes one operation fail repeatedly
// and expects one line for unknown groups and, where the operation takes a name, one for unknown
// names.
TEST_F(Registry, UnknownGroupsAndNamesAreWrittenOncePerOperationForTheWholeRun) {
  Calls& known = calls();
  ASSERT_TRUE(add(u"Texture", u"known", known, {u"tag"}));
  const String group = u"登録されていないアセットグループ ";
  const String asset = u"登録されていない Texture アセット \"";
  struct Case {
    const char* operation;
    // All operations share this shape so that one loop can drive them: the group forms ignore the
    // second argument, and getAsset's pointer is turned into a bool.
    std::function<bool(const String& type, const String& nameOrTag)> call;
    String groupText;
    String nameText; // empty: the operation takes no name
  };
  CAsset& a = assets();
  // The three preload forms share one group text, as do the three release forms. Each row still
  // expects its line, so what has been written is remembered by operation and not by text.
  const Case cases[] = {
      {"getAsset", [&](auto& t, auto& n) { return a.getAsset(t, n) != nullptr; },
       group + u"Nothing のアセットを取得しようとしました。", asset + u"missing\" を取得しようとしました。"},
      {"preload", [&](auto& t, auto& n) { return a.preload(t, n); },
       group + u"Nothing のアセットをプリロードしようとしました。",
       asset + u"missing\" をプリロードしようとしました。"},
      {"preloadByTag", [&](auto& t, auto& n) { return a.preloadByTag(t, n); },
       group + u"Nothing のアセットをプリロードしようとしました。", u""},
      {"preloadGroup", [&](auto& t, auto&) { return a.preloadGroup(t); },
       group + u"Nothing のアセットをプリロードしようとしました。", u""},
      {"release", [&](auto& t, auto& n) { return a.release(t, n); },
       group + u"Nothing のアセットをリリースしようとしました。", asset + u"missing\" をリリースしようとしました。"},
      {"releaseByTag", [&](auto& t, auto& n) { return a.releaseByTag(t, n); },
       group + u"Nothing のアセットをリリースしようとしました。", u""},
      {"releaseGroup", [&](auto& t, auto&) { return a.releaseGroup(t); },
       group + u"Nothing のアセットをリリースしようとしました。", u""},
  };
  // Each operation writes its own texts once, though the same call fails every frame and later
  // calls name other groups and assets.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    for (int frame = 0; frame < 3; ++frame) {
      // Six failing calls in three frames, yet one line. "Nothing" comes first and is the group
      // named in it; "Other" adds none.
      for (const char16_t* type : {u"Nothing", u"Other"}) EXPECT_FALSE(c.call(type, u"missing"));
      if (!c.nameText.empty()) {
        // Here the group exists and the name does not, which takes the second text; "missing"
        // comes first and is the one written.
        for (const char16_t* name : {u"missing", u"absent"}) EXPECT_FALSE(c.call(u"Texture", name));
      }
      env.frames();
    }
    // Reading the log empties it, so a row sees its own lines only. The group line comes first
    // because the loop tries the unknown groups before the names.
    std::vector<LogLine> expected{fail(c.groupText)};
    if (!c.nameText.empty()) expected.push_back(fail(c.nameText));
    EXPECT_EQ(env.written(), expected);
  }
  // The one registered asset is in a known group and was never named, so no failing call may have
  // loaded, released or destroyed it.
  EXPECT_EQ(known.preload + known.release + known.destroyed, 0);
}

// Unlike the failing lookups, these are warnings and are not held back: three calls in three
// frames give three equal lines.
TEST_F(Registry, UnregisteringWhatIsNotThereWarnsEveryTimeAndChangesNothing) {
  Calls& known = calls();
  ASSERT_TRUE(add(u"Texture", u"known", known, {u"tag"}));
  const String groupText = u"登録されていないアセットグループ Nothing のアセットを登録解除しようとしました。";
  const String nameText = u"登録されていない Texture アセット \"missing\" を登録解除しようとしました。";
  struct Case {
    const char* operation;
    std::function<void()> call;
    String text;
  };
  CAsset& a = assets();
  // The first row uses a name that exists in another group, so the unknown group must be reported
  // and the asset "known" must survive.
  const Case cases[] = {
      {"unregister, unknown group", [&] { a.unregister(u"Nothing", u"known"); }, groupText},
      {"unregister, unknown name", [&] { a.unregister(u"Texture", u"missing"); }, nameText},
      {"unregisterByTag", [&] { a.unregisterByTag(u"Nothing", u"tag"); }, groupText},
      {"unregisterGroup", [&] { a.unregisterGroup(u"Nothing"); }, groupText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    for (int frame = 0; frame < 3; ++frame) {
      c.call();
      env.frames();
    }
    EXPECT_EQ(env.written(), (std::vector{warning(c.text), warning(c.text), warning(c.text)}));
  }
  // A tag nobody carries unregisters nothing, silently.
  a.unregisterByTag(u"Texture", u"untagged");
  EXPECT_TRUE(env.written().empty());
  EXPECT_EQ(known.destroyed, 0);
  EXPECT_TRUE(a.isRegistered(u"Texture", u"known"));
}

// Unregistering a group destroys its assets but keeps the group itself, so later calls meet an
// empty group, not an unknown one.
TEST_F(Registry, AnUnregisteredGroupStaysKnownAndEmpty) {
  Calls &girl = calls(), &tree = calls();
  ASSERT_TRUE(add(u"Texture", u"girl", girl));
  ASSERT_TRUE(add(u"Texture", u"tree", tree));
  assets().unregisterGroup(u"Texture");
  EXPECT_EQ(girl.destroyed, 1);
  EXPECT_EQ(tree.destroyed, 1);
  EXPECT_FALSE(assets().isRegistered(u"Texture", u"girl"));

  // The line expected below is the one for an unknown name; a forgotten group would give the group
  // text instead.
  EXPECT_EQ(assets().getAsset(u"Texture", u"girl"), nullptr);
  EXPECT_TRUE(assets().preloadGroup(u"Texture")) << "an empty group";
  EXPECT_TRUE(assets().releaseByTag(u"Texture", u"any"));
  // A second time is silent, where an unknown group would warn. The single line checked next
  // covers this call, the preload and the release together.
  assets().unregisterGroup(u"Texture");
  EXPECT_EQ(env.written(), (std::vector{fail(u"登録されていない Texture アセット \"girl\" を取得しようとしました。")}));

  Calls& again = calls();
  EXPECT_TRUE(add(u"Texture", u"girl", again)) << "the name is free again";
  EXPECT_NE(assets().getAsset(u"Texture", u"girl"), nullptr);
}

// One asset, b, fails. The operation must go on to the others and join the answers, so each
// counter is 1 although the result is false.
TEST_F(Registry, AGroupIsAskedWholeAndGivesTrueOnlyWhenEveryAssetSucceeds) {
  Calls& a = calls();
  Calls& b = calls();
  Calls& c = calls();
  b.preloads = b.releases = false;
  ASSERT_TRUE(add(u"Texture", u"a", a));
  ASSERT_TRUE(add(u"Texture", u"b", b));
  ASSERT_TRUE(add(u"Texture", u"c", c));
  EXPECT_FALSE(assets().preloadGroup(u"Texture"));
  EXPECT_FALSE(assets().releaseGroup(u"Texture"));
  EXPECT_EQ((std::array{a.preload, b.preload, c.preload}), (std::array{1, 1, 1}));
  EXPECT_EQ((std::array{a.release, b.release, c.release}), (std::array{1, 1, 1}));
  b.preloads = b.releases = true;
  EXPECT_TRUE(assets().preloadGroup(u"Texture"));
  EXPECT_TRUE(assets().releaseGroup(u"Texture"));
  // Two loads and two releases, one of each from the failing round and one of each from this
  // round.
  EXPECT_EQ(b.preload + b.release, 4);
  EXPECT_TRUE(env.written().empty());
}

// Works through the tags an asset carries, not through a set of matching assets: "twice" lists
// stage1 two times and is asked two times.
TEST_F(Registry, TagOperationsAskAnAssetOnceForEveryTimeItCarriesTheTag) {
  Calls &once = calls(), &twice = calls(), &untagged = calls(), &failing = calls();
  failing.preloads = failing.releases = false;
  ASSERT_TRUE(add(u"Texture", u"once", once, {u"stage1"}));
  ASSERT_TRUE(add(u"Texture", u"twice", twice, {u"stage1", u"ui", u"stage1"}));
  ASSERT_TRUE(add(u"Texture", u"untagged", untagged, {u"stage2"}));
  ASSERT_TRUE(add(u"Texture", u"failing", failing, {u"stage1"}));

  // False because of "failing" alone; "once" and "twice" are still asked, as the counts below
  // show.
  EXPECT_FALSE(assets().preloadByTag(u"Texture", u"stage1"));
  EXPECT_FALSE(assets().releaseByTag(u"Texture", u"stage1"));
  EXPECT_EQ((std::array{once.preload, twice.preload, untagged.preload, failing.preload}), (std::array{1, 2, 0, 1}));
  EXPECT_EQ((std::array{once.release, twice.release, untagged.release, failing.release}), (std::array{1, 2, 0, 1}));

  // Tags are compared exactly; no match gives true and asks nobody.
  for (const char16_t* tag : {u"Stage1", u"stage", u""}) {
    EXPECT_TRUE(assets().preloadByTag(u"Texture", tag));
    EXPECT_TRUE(assets().releaseByTag(u"Texture", tag));
  }
  // Still one load and one release from before the loop, so "stage", though a prefix of "stage1",
  // matched nothing.
  EXPECT_EQ(once.preload + once.release, 2);

  // "twice" matches two times here as well but can be destroyed only once: its second match must
  // neither touch the destroyed asset nor write a warning, hence the empty log at the end.
  assets().unregisterByTag(u"Texture", u"stage1");
  EXPECT_EQ((std::array{once.destroyed, twice.destroyed, untagged.destroyed, failing.destroyed}),
            (std::array{1, 1, 0, 1}));
  EXPECT_TRUE(assets().isRegistered(u"Texture", u"untagged"));
  EXPECT_FALSE(assets().isRegistered(u"Texture", u"twice"));
  EXPECT_TRUE(env.written().empty());
}

// The update reaches assets in three groups, and a false answer neither stops the round nor
// removes the asset. It begins with an empty registry, which must get through its frames too.
TEST_F(Registry, EveryFrameUpdatesEveryAssetWhateverItAnswers) {
  env.frames(2); // nothing registered yet
  Calls &texture = calls(), &sound = calls(), &font = calls();
  sound.updates = false;
  ASSERT_TRUE(add(u"Texture", u"a", texture));
  ASSERT_TRUE(add(u"Sound", u"b", sound));
  ASSERT_TRUE(add(u"Font", u"c", font));
  env.frames(5);
  EXPECT_EQ((std::array{texture.update, sound.update, font.update}), (std::array{5, 5, 5}));
  EXPECT_EQ(sound.destroyed, 0) << "a failing update removes nothing";
  EXPECT_NE(assets().getAsset(u"Sound", u"b"), nullptr);
  assets().unregister(u"Sound", u"b");
  EXPECT_EQ(sound.destroyed, 1);
  env.frames(1);
  // One more frame takes the remaining two from 5 to 6; the unregistered sound stays at 5.
  EXPECT_EQ((std::array{texture.update, sound.update, font.update}), (std::array{6, 5, 6}));
  EXPECT_TRUE(env.written().empty());
}

// A registry on its own, without the engine. The counters are declared outside the inner block
// because its end destroys the registry, and with it the assets that write to them.
TEST(RegistryLifetime, TheRegistryDestroysWhatItHolds) {
  Calls a, b;
  {
    CAsset registry;
    ASSERT_TRUE(registry.registerAsset(u"Texture", u"a", counting(a), false));
    ASSERT_TRUE(registry.registerAsset(u"Font", u"b", counting(b), true));
    // A null asset is refused before the load that is asked for, and its name stays free.
    EXPECT_FALSE(registry.registerAsset(u"Font", u"c", nullptr, true));
    EXPECT_FALSE(registry.isRegistered(u"Font", u"c"));
    EXPECT_EQ(a.destroyed + b.destroyed, 0);
  }
  EXPECT_EQ(a.destroyed, 1);
  EXPECT_EQ(b.destroyed, 1);
  // Loaded once, at registration; the registry's end does not load it again.
  EXPECT_EQ(b.preload, 1);
}

} // namespace
} // namespace tlv::test
