// The add-on registry: registration, removal and the per-frame update.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CAddon.hpp"
#include "core/TextConversion.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// The calls of all add-ons of one test, in the order they were made. Add-ons hold it by reference,
// so the tests declare it before the registry.
struct Record {
  std::vector<std::string> calls;
};

// An add-on whose init and update answer fixed results. Each call is recorded before it returns,
// so a failing call shows up in the record too.
class TestAddon : public IAddon {
public:
  TestAddon(Record& record, String name, bool initResult = true, bool updateResult = true)
      : record_(record), name_(std::move(name)), init_(initResult), update_(updateResult) {}
  String name() const override { return name_; }
  bool init() override {
    record_.calls.push_back("init " + ToUTF8(name_));
    return init_;
  }
  bool update() override {
    record_.calls.push_back("update " + ToUTF8(name_));
    return update_;
  }

private:
  Record& record_;
  String name_;
  bool init_, update_;
};

TEST(Addon, EmptyRegistryUpdates) {
  CAddon registry;
  EXPECT_TRUE(registry.update());
  EXPECT_FALSE(registry.add(nullptr));
  EXPECT_FALSE(registry.isRegistered(u""));
}

TEST(Addon, DuplicateNameKeepsTheFirst) {
  Record record;
  CAddon registry;
  detail::LogRecorder log;
  auto first = std::make_shared<TestAddon>(record, u"A");
  auto second = std::make_shared<TestAddon>(record, u"A");
  EXPECT_TRUE(registry.add(first));
  EXPECT_FALSE(registry.add(second));
  // A single init shows that the duplicate was refused before its init could run.
  EXPECT_EQ(record.calls, std::vector<std::string>{"init A"});
  EXPECT_EQ(registry.get(u"A"), first.get());
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].level, LogLevel::Fail);
  EXPECT_EQ(log.entries()[0].text, u"アドオン: A は既に登録されています。");
}

TEST(Addon, FailedInitIsNotKept) {
  Record record;
  CAddon registry;
  detail::LogRecorder log;
  // The inner scope drops the test's own reference, so the pointer expires only if the registry
  // kept none after the failed init.
  std::weak_ptr<IAddon> watch;
  {
    auto addon = std::make_shared<TestAddon>(record, u"B", false);
    watch = addon;
    EXPECT_FALSE(registry.add(addon));
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(registry.isRegistered(u"B"));
  EXPECT_EQ(registry.get(u"B"), nullptr);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text, u"アドオン: B の初期化に失敗しました。");
}

TEST(Addon, RemoveReleasesTheRegistrysReference) {
  Record record;
  CAddon registry;
  auto addon = std::make_shared<TestAddon>(record, u"C");
  std::weak_ptr<IAddon> watch = addon;
  ASSERT_TRUE(registry.add(addon));
  // Removing an unknown name must leave the registered add-on alone.
  registry.remove(u"not there");
  EXPECT_TRUE(registry.isRegistered(u"C"));
  registry.remove(u"C");
  EXPECT_EQ(registry.get(u"C"), nullptr);
  // The test's own shared_ptr still holds the add-on here; once that is reset, expiry proves the
  // registry let go.
  EXPECT_FALSE(watch.expired());
  addon.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(Addon, NothingRunsAfterTheOneThatFails) {
  Record record;
  CAddon registry;
  // Only "d" is built with a failing update; the init of all six succeeds.
  for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e", u"f"})
    ASSERT_TRUE(registry.add(std::make_shared<TestAddon>(record, name, true, String(name) != u"d")));
  // Drops the init calls, so that what follows counts updates alone.
  record.calls.clear();
  detail::LogRecorder log;
  EXPECT_FALSE(registry.update());
  ASSERT_FALSE(record.calls.empty());
  // The order of updates is left open: "d" must come last, and the set below shows that no add-on
  // was updated twice.
  EXPECT_EQ(record.calls.back(), "update d");
  const std::set<std::string> distinct(record.calls.begin(), record.calls.end());
  EXPECT_EQ(distinct.size(), record.calls.size());
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text, u"アドオン: d の処理に失敗しました。");
}

TEST(Addon, EachMessageHasItsOwnOnceId) {
  Record record;
  CAddon registry;
  detail::LogRecorder log;
  // The steps from here provoke three different failures: the second "x" is a duplicate, "y" fails
  // its init, and the first "x" fails its update.
  ASSERT_TRUE(registry.add(std::make_shared<TestAddon>(record, u"x", true, false)));
  registry.add(std::make_shared<TestAddon>(record, u"x"));
  registry.add(std::make_shared<TestAddon>(record, u"y", false));
  registry.update();
  std::set<int32> ids;
  for (const auto& e : log.entries()) {
    // Asserted before the dereference below, as an entry may carry no id.
    ASSERT_TRUE(e.onceId.has_value());
    ids.insert(*e.onceId);
  }
  EXPECT_EQ(log.entries().size(), 3u);
  EXPECT_EQ(ids.size(), 3u);
}

} // namespace
} // namespace tlv
