// The settings registry, ParseBool, the 32-bit number readers and the text of a double.
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/CConfig.hpp"
#include "app/CLogger.hpp"
#include "core/Format.hpp"
#include "core/TextConversion.hpp"
#include "io/TempFolder.hpp"

namespace tlv {
namespace {

// A key's first registration owns its stored text and its setter; a later one cannot replace
// either.
TEST(Config, RegistrationAppliesTheDefaultAndKeepsTheFirstEntry) {
  CConfig config;
  CLogger logger;
  config.registerKey(u"Logger.OutputLevel", u"1", [&](const String& t) { return logger.setOutputLevel(t); });
  EXPECT_EQ(logger.outputLevel(), 1);
  EXPECT_EQ(config.get(u"Logger.OutputLevel"), u"1");

  std::vector<String> secondCalls;
  config.registerKey(u"Logger.OutputLevel", u"2", [&](const String& t) {
    secondCalls.push_back(t);
    return true;
  });
  // The second setter is still called once with its own default, "2", although the stored text
  // stays "1".
  EXPECT_EQ(secondCalls, std::vector<String>{u"2"});
  EXPECT_EQ(config.get(u"Logger.OutputLevel"), u"1");
  // Changes still go through the first setter.
  EXPECT_TRUE(config.setString(u"Logger.OutputLevel", u"0"));
  EXPECT_EQ(logger.outputLevel(), 0);
  // Still one call, from the registration: the change to "0" did not reach the second setter.
  EXPECT_EQ(secondCalls.size(), 1u);
}

// A setter that refuses the default does not undo the registration. The text "nonsense" is stored,
// while the variable behind the setter keeps its 5.
TEST(Config, RefusedDefaultStandsAsText) {
  CConfig config;
  int32 value = 5;
  config.registerKey(u"Test.uValue", u"nonsense", [&](const String& t) {
    const auto v = detail::parseInt32Base0(t);
    if (v) value = *v;
    return v.has_value();
  });
  EXPECT_EQ(config.get(u"Test.uValue"), u"nonsense");
  EXPECT_EQ(value, 5);
}

TEST(Config, SetCases) {
  CConfig config;
  CLogger logger;
  config.registerKey(u"Logger.OutputLevel", u"1", [&](const String& t) { return logger.setOutputLevel(t); });
  // Without a setter nothing can refuse a value, so this key shows how each type is turned into
  // text.
  config.registerKey(u"Test.Free", u"", nullptr);
  // The rows share one configuration and run in order, so `stored` is the text after that row. The
  // refused -1 leaves the "0" of the row before it, and -1234.5678 is stored with three decimals
  // as "-1234.568".
  const struct {
    const char16_t* key;
    std::function<bool(CConfig&)> set;
    bool result;
    const char16_t* stored;
  } table[] = {
      {u"Nobody.Key", [](CConfig& c) { return c.setString(u"Nobody.Key", u"1"); }, false, u""},
      {u"Logger.OutputLevel", [](CConfig& c) { return c.setInt(u"Logger.OutputLevel", 5); }, false, u"1"},
      {u"Logger.OutputLevel", [](CConfig& c) { return c.setInt(u"Logger.OutputLevel", 0); }, true, u"0"},
      {u"Logger.OutputLevel", [](CConfig& c) { return c.setInt(u"Logger.OutputLevel", -1); }, false, u"0"},
      {u"Test.Free", [](CConfig& c) { return c.setInt(u"Test.Free", -42); }, true, u"-42"},
      {u"Test.Free", [](CConfig& c) { return c.setDouble(u"Test.Free", 0.1); }, true, u"0.1"},
      {u"Test.Free", [](CConfig& c) { return c.setDouble(u"Test.Free", HUGE_VAL); }, true, u"inf"},
      {u"Test.Free", [](CConfig& c) { return c.setDouble(u"Test.Free", -1234.5678); }, true, u"-1234.568"},
      {u"Test.Free", [](CConfig& c) { return c.setBool(u"Test.Free", false); }, true, u"false"},
      {u"Test.Free", [](CConfig& c) { return c.setString(u"Test.Free", u" any text "); }, true, u" any text "},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(ToUTF8(row.stored));
    // A refused value must answer false and also leave the stored text as it was, hence both
    // checks.
    EXPECT_EQ(row.set(config), row.result);
    EXPECT_EQ(config.get(row.key), String(row.stored));
  }
  EXPECT_EQ(logger.outputLevel(), 0);
}

TEST(Config, InitReadsTheFileButNotRegisteredSettings) {
  test::TempFolder folder;
  const auto previous = std::filesystem::current_path();
  // The settings file is looked up relative to the current directory, so the test moves into its
  // own folder and goes back after the last init.
  std::filesystem::current_path(folder.native());
  CConfig config;
  CLogger logger;
  config.registerKey(u"Logger.OutputLevel", u"1", [&](const String& t) { return logger.setOutputLevel(t); });

  // No file exists yet: init must cope with that and leave the value absent.
  config.init();
  EXPECT_FALSE(config.getINI().getOptional(u"Window.bDisplaySplash").has_value());

  std::filesystem::create_directory(folder.native("Engine"));
  folder.write("Engine/config.ini", "[Logger]\nOutputLevel = 2\n[Window]\nbDisplaySplash = false\n");
  config.init();
  std::filesystem::current_path(previous);
  EXPECT_EQ(config.getINI().getOptionalBool(u"Window.bDisplaySplash"), Optional<bool>(false));
  EXPECT_EQ(config.getINI().getOptional(u"Logger.OutputLevel"), Optional<String>(String(u"2")));
  // The file says 2, and the INI object returns it, but neither the registered entry nor the
  // logger takes it over: both keep the default 1.
  EXPECT_EQ(logger.outputLevel(), 1);
  EXPECT_EQ(config.get(u"Logger.OutputLevel"), u"1");
}

// Surrounding white space and letter case do not matter, but the whole word must match: "true1"
// and "1" give no value rather than true.
TEST(Config, ParseBool) {
  const struct {
    const char16_t* text;
    Optional<bool> expected;
  } table[] = {
      {u"true", true}, {u"false", false}, {u" TRUE ", true}, {u"\tFaLsE\n", false},
      {u"yes", none},  {u"1", none},      {u"", none},       {u"true1", none},
  };
  for (const auto& row : table) EXPECT_EQ(ParseBool(row.text), row.expected) << ToUTF8(row.text);
}

// Signed results are clamped to the 32-bit range. Unsigned ones negate a leading minus modulo
// 2^32, so -17 gives 4294967296 - 17 = 4294967279, while a magnitude above 4294967295 gives
// 4294967295. Text after the digits is ignored; text without a leading number gives none.
TEST(Config, NumbersWith32BitRules) {
  constexpr int32 Max = std::numeric_limits<int32>::max();
  constexpr int32 Min = std::numeric_limits<int32>::min();
  const struct {
    const char16_t* text;
    Optional<int32> signedValue;
    Optional<uint32> unsignedValue;
  } table[] = {
      {u"42", 42, 42u},
      {u"  -17xyz", -17, 4294967279u},
      {u"0x10", 16, 16u},
      {u"0X1f", 31, 31u},
      {u"010", 8, 8u},
      {u"09", 0, 0u}, // octal stops at the 9
      {u"0x", 0, 0u}, // no hexadecimal digit: the "0" alone
      {u"+7", 7, 7u},
      {u"-0", 0, 0u},
      {u"2147483647", Max, 2147483647u},
      {u"2147483648", Max, 2147483648u},
      {u"-2147483648", Min, 2147483648u},
      {u"-2147483649", Min, 2147483647u},
      {u"4294967295", Max, 4294967295u},
      {u"4294967296", Max, 4294967295u},
      {u"4294967552", Max, 4294967295u},
      {u"-1", -1, 4294967295u},
      {u"-4294967296", Min, 4294967295u},
      {u"99999999999999999999999", Max, 4294967295u},
      {u"", none, none},
      {u"abc", none, none},
      {u"-", none, none},
      {u"- 1", none, none},
      {u"x10", none, none},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(ToUTF8(row.text));
    // Both readers take the same text, so a row also shows where they part: "2147483648" is
    // clamped for the signed reader and exact for the unsigned one.
    EXPECT_EQ(detail::parseInt32Base0(row.text), row.signedValue);
    EXPECT_EQ(detail::parseUInt32Base0(row.text), row.unsignedValue);
  }
}

TEST(Config, FormatDouble) {
  const struct {
    double value;
    int32 places;
    const char16_t* expected;
  } table[] = {
      {1.5, 3, u"1.5"},
      {2.0, 3, u"2"},
      {0.0004, 3, u"0"},
      {-0.0004, 3, u"0"},
      {-2.25, 3, u"-2.25"},
      {1234.5678, 3, u"1234.568"},
      {0.1, 3, u"0.1"},
      {100.0, 0, u"100"},
      {1000.0, 0, u"1000"},
      {1000.0, 3, u"1000"},
      {10.0, 3, u"10"},
      {12.7, -1, u"13"},
      {0.05, 1, u"0.1"},
      {-std::numeric_limits<double>::infinity(), 3, u"-inf"},
      {std::numeric_limits<double>::infinity(), 3, u"inf"},
      {std::numeric_limits<double>::quiet_NaN(), 3, u"nan"},
  };
  for (const auto& row : table) {
    // The failure message carries value and places, because several rows share a value.
    EXPECT_EQ(detail::formatDouble(row.value, row.places), String(row.expected)) << row.value << " " << row.places;
  }
}

} // namespace
} // namespace tlv
