/*
 * Checks the table that hands out numeric ids for shared objects, and the shared handle that gives
 * its id back when its last copy dies. The table raises a counter on each add and keeps id 0 for a
 * null object. Tests set the counter directly, which brings them to the uint32 wrap without
 * billions of adds. The handle tests install a font component that records released ids, and a
 * release reaches it only while the engine is alive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/EngineFactories.hpp"
#include "services/HandleManager.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"
#include "services/TalvoHandle.hpp"
#include "text/CFont.hpp"

namespace tlv {
namespace {

struct Record {
  int value = 0;
};

std::shared_ptr<Record> record(int v) { return std::make_shared<Record>(Record{v}); }

TEST(HandleManager, IdsCountUpFromOneAndAreNotReused) {
  HandleManager<Record> table(u"Texture");
  EXPECT_EQ(table.add(record(1)), 1u);
  EXPECT_EQ(table.add(record(2)), 2u);
  table.erase(1);
  // The freed id 1 is passed over, so before the wrap an old id cannot come to mean a newer
  // object.
  EXPECT_EQ(table.add(record(3)), 3u);
  EXPECT_EQ(table.get(1), nullptr);
  ASSERT_NE(table.get(3), nullptr);
  EXPECT_EQ(table.get(3)->value, 3);
  EXPECT_EQ(table.get(99), nullptr); // never handed out
}

TEST(HandleManager, IdZeroHoldsTheFirstNullObject) {
  HandleManager<Record> table(u"Font");
  table.setNullData(record(-1));
  table.setNullData(record(-2));
  // The second call changed nothing: the first null object stays.
  EXPECT_EQ(table.get(0)->value, -1);
  EXPECT_EQ(table.add(record(5)), 1u); // the counter is untouched by the null object
}

TEST(HandleManager, EraseAndClearDropTheTablesShare) {
  HandleManager<Record> table(u"Mesh");
  auto kept = record(7);
  // The local pointer inside the lambda dies on return. The table then holds the only share, and
  // the weak_ptr shows when it lets go.
  std::weak_ptr<Record> dropped = [&] {
    auto r = record(8);
    table.add(r);
    return std::weak_ptr<Record>(r);
  }();
  table.setNullData(record(0));
  const uint32 id = table.add(kept);
  table.erase(12345); // unknown: no change
  // The null object counts towards the size: ids 0, 1 and 2.
  EXPECT_EQ(table.size(), 3u);
  table.erase(id);
  EXPECT_EQ(kept.use_count(), 1);
  table.clear();
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.get(0), nullptr);
}

struct WrapCase {
  const char* name;
  uint32 counter;
  bool wrapped;
  std::vector<uint32> inUse;
  uint32 expected;
};

TEST(HandleManager, AfterTheWrapTheNextFreeIdIsSearchedUpward) {
  // The counter holds the last id and is raised first; after a wrap the search starts one above
  // the raised value. Wrapped at 4, it rises to 5 and tries 6, then 7 if 6 is taken. At 4294967295
  // it rises to 0 and tries 1, and with 1, 2 and 4 in use the answer is 3.
  const WrapCase cases[] = {
      {"last id before the wrap", 4294967294u, false, {}, 4294967295u},
      {"the wrap itself tries 1", 4294967295u, false, {}, 1u},
      {"the wrap skips ids in use", 4294967295u, false, {1, 2, 4}, 3u},
      {"wrapped: two above the last id", 4, true, {}, 6u},
      {"wrapped: skips 6 in use", 4, true, {5, 6}, 7u},
      {"wrapped: skips 0 after running out again", 4294967295u, true, {1}, 2u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandleManager<Record> table(u"Sound");
    table.setNullData(record(0));
    for (uint32 id : c.inUse) {
      // Before the wrap add gives the counter plus one, so id - 1 places the object at exactly id.
      table.setCounter(id - 1, false);
      ASSERT_EQ(table.add(record(static_cast<int>(id))), id);
    }
    table.setCounter(c.counter, c.wrapped);
    EXPECT_EQ(table.add(record(-7)), c.expected);
    EXPECT_EQ(table.get(c.expected)->value, -7);
    // Reads as an implication: a start at the highest id must leave the table marked as wrapped.
    EXPECT_TRUE(table.wrapped() || c.counter < 4294967295u);
  }
}

TEST(HandleManager, AFullWrappedTableRefusesWithMessage81) {
  // Collects the log entries of this test, so it has to exist before the refused add.
  detail::LogRecorder log;
  // The capacity of 3 includes the null object, so two adds fill the table.
  HandleManager<Record> table(u"FileMonitor", 3);
  table.setNullData(record(0));
  table.add(record(1));
  table.add(record(2));
  table.setCounter(10, true);

  // A refusal returns 0, the id of the null object.
  EXPECT_EQ(table.add(record(3)), 0u);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.counter(), 11u); // the increment stays
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, std::optional<MessageID>(81));
  EXPECT_EQ(entries[0].level, LogLevel::Fail);
  EXPECT_EQ(entries[0].args, std::vector<String>{u"FileMonitor"});

  // Makes room for one entry. The next add raises the counter from 11 to 12 and tries 13 first.
  table.erase(1);
  EXPECT_EQ(table.add(record(4)), 13u); // 12 is skipped: the search starts above the increment
}

TEST(HandleManager, AFullTableBeforeTheWrapStillAccepts) {
  HandleManager<Record> table(u"Effect", 2);
  table.setNullData(record(0));
  table.add(record(1));
  // Ids 0 and 1 already fill the capacity of 2, but the limit applies only once the counter has
  // wrapped.
  EXPECT_EQ(table.add(record(2)), 2u);
  EXPECT_EQ(HandleManager<Record>::DefaultCapacity, 214748364u);
}

// A font component that counts the ids given back.
struct CountingFont : CFont {
  void release(uint32 id) override { released.push_back(id); }
  // Static because the engine creates the component through the factory and the test has no
  // pointer to it. The list also outlasts the engine, so each test clears it first.
  static inline std::vector<uint32> released;
};
struct FontTag {
  using Component = ITalvoFont;
};
using FontHandle = std::shared_ptr<TalvoHandle<FontTag>>;

TEST(TalvoHandle, TheLastCopyReleasesItsIdOnce) {
  CountingFont::released.clear();
  TalvoEngine::Factories factories = EngineFactories();
  // The factory has to be in place before the engine is built from the set.
  factories.set<ITalvoFont>([]() -> ITalvoFont* { return new CountingFont; });
  std::optional<TalvoEngine> engine(std::in_place, factories);

  FontHandle a = TalvoHandle<FontTag>::Make(5);
  {
    FontHandle b = a, c = a, d = c;
    EXPECT_TRUE(CountingFont::released.empty());
  }
  EXPECT_FALSE(detail::handleIsNull(a));
  a.reset();
  EXPECT_EQ(CountingFont::released, std::vector<uint32>{5});
  // Make without an id gives a handle that counts as null.
  EXPECT_TRUE(detail::handleIsNull(TalvoHandle<FontTag>::Make()));
}

TEST(TalvoHandle, HandlesThatOutliveTheEngineReleaseNothing) {
  CountingFont::released.clear();
  // Declared outside the block, so it is still held when the engine is destroyed.
  FontHandle survivor;
  {
    TalvoEngine::Factories factories = EngineFactories();
    factories.set<ITalvoFont>([]() -> ITalvoFont* { return new CountingFont; });
    TalvoEngine engine(factories);
    survivor = TalvoHandle<FontTag>::Make(9);
  }
  survivor.reset();
  EXPECT_TRUE(CountingFont::released.empty());
}

} // namespace
} // namespace tlv
