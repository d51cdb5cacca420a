// The choosing every layer shares, over a table of its own: the named entry, else the first
// that starts; an installed double before both; fresh back ends for each user or one kept for
// the process.
#include <gtest/gtest.h>

#include "ScopedEnv.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv::platform {
namespace {

// The id is all a test needs to tell which table entry made the object.
struct Probe {
  virtual ~Probe() = default;
  virtual int id() const = 0;
};

template <int Id>
struct ProbeOf final : Probe {
  int id() const override { return Id; }
};

// Returning null is how an entry says that its back end can't run on this machine.
std::unique_ptr<Probe> cannotStart() { return nullptr; }

constexpr const char* Variable = "TLV_PROBE_BACKEND";

// The order is the order of preference and also that of the names in error messages. The entry
// that can't start comes first, so the default choice has to step past it to reach "one".
constexpr BackendTable<Probe, 3> Table{Variable,
                                       {
                                           {"broken", &cannotStart},
                                           {"one", &MakeBackend<Probe, ProbeOf<1>>},
                                           {"two", &MakeBackend<Probe, ProbeOf<2>>},
                                       }};

TEST(BackendChoice, TheNamedEntryElseTheFirstThatStarts) {
  // An empty value counts as unset. A named entry is binding: if it does not start or does not
  // exist, there is an error and no falling back to another one.
  const struct {
    const char* value; // null: unset
    const char* chosen;
    int id;
    const char* error;
  } cases[] = {
      {nullptr, "one", 1, ""},
      {"", "one", 1, ""},
      {"two", "two", 2, ""},
      {"broken", nullptr, 0, "TLV_PROBE_BACKEND=broken: the back end does not start here"},
      {"three", nullptr, 0, "TLV_PROBE_BACKEND=three: no such back end (known: broken, one, two)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    test::ScopedEnv env(Variable, c.value);
    std::string error;
    const Chosen<Probe> shared = Table.shared(error);
    EXPECT_EQ(error, c.error);
    // Cleared so that the message checked next must come from create() and not from the call
    // before.
    error.clear();
    const BackendPtr<Probe> own = Table.create(error);
    EXPECT_EQ(error, c.error);
    if (!c.chosen) {
      EXPECT_EQ(shared.backend, nullptr);
      EXPECT_EQ(own, nullptr);
      continue;
    }
    ASSERT_TRUE(shared.backend && own);
    EXPECT_STREQ(shared.name, c.chosen);
    EXPECT_EQ(shared.backend->id(), c.id);
    EXPECT_EQ(own->id(), c.id);
  }
}

// create() makes a new object for each caller, who owns it, while shared() keeps returning the
// first one made. kept() looks up that object by name and gives null for a name without one.
TEST(BackendChoice, EachUserGetsItsOwnBackEndAndTheSharedOneIsMadeOnce) {
  test::ScopedEnv env(Variable, "two");
  std::string error;
  const BackendPtr<Probe> a = Table.create(error);
  const BackendPtr<Probe> b = Table.create(error);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(a.get_deleter().owned);
  Probe* first = Table.shared(error).backend.get();
  EXPECT_EQ(Table.shared(error).backend.get(), first);
  EXPECT_EQ(Table.kept("two"), first);
  EXPECT_EQ(Table.kept("three"), nullptr);
}

TEST(BackendChoice, AnInstalledDoubleComesFirstAndIsOnlyBorrowed) {
  test::ScopedEnv env(Variable, "three"); // a name no entry has does not matter while it is installed
  std::string error;
  {
    // Declared before the scope that installs it, so the double is still alive when it is
    // uninstalled.
    ProbeOf<7> fake;
    ScopedBackend<Probe> installed(fake);
    {
      const Chosen<Probe> shared = Table.shared(error);
      const BackendPtr<Probe> own = Table.create(error); // released here without deleting the fake
      EXPECT_EQ(shared.backend.get(), &fake);
      EXPECT_STREQ(shared.name, "installed");
      EXPECT_EQ(own.get(), &fake);
      EXPECT_FALSE(own.get_deleter().owned);
    }
    // The check turns down the installed double, and the choice ends there with an error instead
    // of moving on to the table.
    const Chosen<Probe> refused = Table.choose(
        Table.Fresh, [](Probe&) { return false; }, error);
    EXPECT_EQ(refused.backend, nullptr);
    EXPECT_EQ(error, "TLV_PROBE_BACKEND: the installed back end does not start");
    // The borrowed pointer went out of scope above, so the double must still answer here.
    EXPECT_EQ(fake.id(), 7);
  }
  error.clear();
  // With the double gone the variable counts again, and its unknown name is reported.
  EXPECT_EQ(Table.create(error), nullptr);
  EXPECT_EQ(error, "TLV_PROBE_BACKEND=three: no such back end (known: broken, one, two)");
}

// Only the name is checked, so "broken" is valid although it can't start. Names are
// case-sensitive, which makes "One" unknown.
TEST(BackendChoice, TheVariableIsValidUnsetOrNamingAnEntry) {
  const struct {
    const char* value;
    bool valid;
  } cases[] = {{nullptr, true}, {"broken", true}, {"one", true}, {"One", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    test::ScopedEnv env(Variable, c.value);
    std::string error;
    EXPECT_EQ(Table.valid(error), c.valid);
    EXPECT_EQ(error.empty(), c.valid);
  }
}

} // namespace
} // namespace tlv::platform
