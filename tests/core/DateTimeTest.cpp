/*
 * Checks how DateTime turns a date into text by pattern, works out the weekday and reads the local
 * time, and that the clocks in Time agree with one another. Formatting is driven by a table of
 * date, pattern and wanted text. The weekday is compared with the std::chrono calendar day by day,
 * then tried on dates outside that range. The current time has no fixed answer, so it is held
 * between two readings of the system clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "core/DateTime.hpp"
#include "core/TextConversion.hpp"
#include "core/Time.hpp"

using tlv::DateTime;
using tlv::String;

namespace {

// gtest prints a std::string as readable text, so both sides of a comparison pass through here. A
// const char16_t* argument converts to String on the way in.
std::string utf8(const String& s) { return tlv::ToUTF8(s); }

} // namespace

TEST(DateTimeFormat, Patterns) {
  struct Case {
    DateTime date;
    const char16_t* pattern;
    const char16_t* want;
  };
  const DateTime aug{2016, 8, 12, 9, 5, 7, 42};
  // The 12-hour tokens count from 0, so 12:30 is 00 PM and 23:30 is 23 - 12 = 11 PM. S and SS cut
  // the milliseconds instead of rounding: 999 gives 9 and 99, 5 gives 0 and 00. A lone m is no
  // known token and vanishes while the colon before it stays. Inside quotes letters are plain
  // text, two quotes in a row stand for one, and an unclosed quote runs to the end.
  const Case cases[] = {
      {aug, u"yyyy/M/d HH:mm:ss", u"2016/8/12 09:05:07"},
      {aug, u"yyyyMMdd-HHmmss-SSS", u"20160812-090507-042"},
      {aug, u"yy y MMMM MMM dd", u"16 2016 August Aug 12"},
      {{2026, 12, 14}, u"EEEE EEE E", u"Monday Mon 月"},
      {{2026, 5, 1}, u"MMM MMMM", u"May May"},
      {{2000, 1, 1, 12, 30}, u"hh h a", u"00 0 PM"},
      {{2000, 1, 1, 0, 30}, u"hh a H", u"00 AM 0"},
      {{2000, 1, 1, 23, 30}, u"hh h a", u"11 11 PM"},
      {{2000, 1, 1, 0, 0, 0, 999}, u"S SS SSS", u"9 99 999"},
      {{2000, 1, 1, 0, 0, 0, 5}, u"S SS SSS", u"0 00 005"},
      {{2000, 1, 1, 7, 45}, u"H:m", u"7:"},
      {{2000, 1, 1}, u"yyy MMMMM HHH SSSS s x", u"     "}, // runs not in the table give nothing
      {aug, u"yyyy'year'", u"2016year"},
      {aug, u"'yyyy ''MM'''", u"yyyy 'MM'"},
      {aug, u"HH''mm", u"09'05"},
      {aug, u"'open ended yyyy", u"open ended yyyy"},
      {aug, u"12:34 / -", u"12:34 / -"},
      {aug, u"", u""},
      {aug, u"yyyyMM", u"201608"},
      {{5, 3, 4}, u"yyyy yy", u"0005 05"},
      {{12345, 3, 4}, u"yyyy", u"12345"}, // never cut
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(c.date.format(c.pattern)), utf8(c.want)) << utf8(c.pattern);
}

TEST(DateTimeFormat, MonthOutOfRange) {
  for (const tlv::int32 month : {0, 13, -1}) {
    // Such a month has no name, so both name tokens give empty text, while M still prints the
    // number as it is, including the sign of -1.
    const DateTime d{2020, month, 1};
    EXPECT_EQ(d.format(u"MMMM"), String()) << month;
    EXPECT_EQ(d.format(u"MMM"), String()) << month;
    EXPECT_EQ(d.format(u"M"), tlv::ToString(month)) << month;
  }
}

TEST(DateTimeFormat, UnknownTokenIsEmpty) {
  const DateTime d{2020, 1, 1};
  // formatDateToken takes one run of letters, not a whole pattern. Tokens match by case and exact
  // length: yyyy is known but yyyyy is not, and MMM is known but mmm is not.
  for (const char16_t* t : {u"", u"Y", u"yyyyy", u"mmm", u"Q"}) EXPECT_EQ(tlv::detail::formatDateToken(d, t), String());
}

TEST(DateTimeDayOfWeek, MatchesCalendarForYears1To9999) {
  using namespace std::chrono;
  const sys_days first = year_month_day{year{1}, January, day{1}};
  const sys_days last = year_month_day{year{9999}, December, day{31}};
  // Stepping by days in sys_days leaves month lengths and leap years to the library, independent
  // of the formula under test.
  for (sys_days d = first; d <= last; d += days{1}) {
    const year_month_day ymd{d};
    const DateTime dt{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                      static_cast<int>(static_cast<unsigned>(ymd.day()))};
    // c_encoding counts from Sunday as 0 to Saturday as 6, the same numbering that dayOfWeek uses.
    const auto want = static_cast<tlv::int32>(weekday{d}.c_encoding());
    // The walk ends at the first mismatch, since a wrong formula could otherwise report failures
    // for millions of days.
    if (dt.dayOfWeek() != want) {
      ADD_FAILURE() << dt.year << "-" << dt.month << "-" << dt.day << ": " << dt.dayOfWeek() << " != " << want;
      break;
    }
  }
}

TEST(DateTimeDayOfWeek, NamesAndNegativeWeekdays) {
  EXPECT_EQ((DateTime{2000, 1, 1}.dayOfWeek()), 6);
  EXPECT_EQ((DateTime{2024, 2, 29}.dayOfWeek()), 4);
  EXPECT_EQ((DateTime{2024, 2, 29}.dayOfWeekName()), String(u"Thursday"));
  EXPECT_EQ((DateTime{2024, 2, 29}.dayOfWeekNameJP()), String(u"木"));
  // A date far before year 1 gives a negative weekday and the "null" entries.
  const DateTime ancient{-100, 5, 1};
  ASSERT_LT(ancient.dayOfWeek(), 0);
  EXPECT_EQ(ancient.dayOfWeekName(), String(u"null"));
  EXPECT_EQ(ancient.dayOfWeekNameJP(), String(u"null"));
  // EEE is the first three letters of the name, so even "null" is cut.
  EXPECT_EQ(ancient.format(u"EEE"), String(u"nul"));
  // Extreme fields do not overflow.
  const DateTime huge{2147483647, 2147483647, 2147483647};
  // A signed remainder by 7 lies between -6 and 6. No particular weekday is asked for here.
  EXPECT_GE(huge.dayOfWeek(), -6);
  EXPECT_LE(huge.dayOfWeek(), 6);
}

TEST(DateTimeNow, IsTheLocalTime) {
  // The bounds from the clock the engine reads: time() may read a coarser clock that is still in
  // the last second.
  const auto realNow = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  const std::time_t before = realNow();
  const DateTime now = DateTime::Now();
  const std::time_t after = realNow();
  // These must hold before mktime is called: it normalises its input, so month 13 would quietly
  // become January of the next year.
  ASSERT_GE(now.month, 1);
  ASSERT_LE(now.month, 12);
  ASSERT_GE(now.milliseconds, 0);
  ASSERT_LE(now.milliseconds, 999);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0.
  tm.tm_year = now.year - 1900;
  tm.tm_mon = now.month - 1;
  tm.tm_mday = now.day;
  tm.tm_hour = now.hour;
  tm.tm_min = now.minute;
  tm.tm_sec = now.second;
  // With -1 mktime works out for itself whether daylight saving applies; a fixed value could shift
  // the result by an hour.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
}

TEST(TimeClocks, MonotonicAndInStep) {
  const tlv::uint64 ns1 = tlv::Time::GetNanosec();
  // Read between two nanosecond readings, so that it has to lie between them once those are
  // divided by 1000. This holds only if both clocks share one origin.
  const tlv::uint64 us = tlv::Time::GetMicrosec();
  const tlv::uint64 ns2 = tlv::Time::GetNanosec();
  EXPECT_LE(ns1, ns2);
  EXPECT_LE(ns1 / 1000, us);
  EXPECT_LE(us, ns2 / 1000);
}
