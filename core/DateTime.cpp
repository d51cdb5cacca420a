/*
 * Formats a date and time by a letter pattern and derives the weekday from the calendar fields
 * alone. DateTime::format cuts the pattern into runs of one repeated ASCII letter and copies other
 * characters, while detail::formatDateToken looks each run up in tokenTable and renders the
 * matching field. Weekday names go from dayOfWeek through weekdayIndex into fixed name tables.
 * Fields are not validated first: a month outside the calendar gives an empty name, and a negative
 * weekday gives "null".
 */
#include "core/DateTime.hpp"

#include <array>

#include "core/TextConversion.hpp"
#include "platform/os/SystemTime.hpp"

namespace tlv {

namespace {

// Built on the first call and kept until exit; the weekday tables work the same way, which lets
// dayOfWeekName and dayOfWeekNameJP return references.
const std::array<String, 12>& monthNames() {
  static const std::array<String, 12> names = {u"January",   u"February", u"March",    u"April",
                                               u"May",       u"June",     u"July",     u"August",
                                               u"September", u"October",  u"November", u"December"};
  return names;
}

const std::array<String, 8>& weekdayNames() {
  static const std::array<String, 8> names = {u"Sunday",   u"Monday", u"Tuesday",  u"Wednesday",
                                              u"Thursday", u"Friday", u"Saturday", u"null"};
  return names;
}

const std::array<String, 8>& weekdayNamesJP() {
  static const std::array<String, 8> names = {u"日", u"月", u"火", u"水", u"木", u"金", u"土", u"null"};
  return names;
}

// dayOfWeek gives -6 to 6; a negative value selects slot 7, the "null" entry, so lookups stay
// inside the eight names.
std::size_t weekdayIndex(int32 dayOfWeek) noexcept { return dayOfWeek < 0 ? 7 : static_cast<std::size_t>(dayOfWeek); }

// Month name, or the empty text for a month outside 1-12.
String monthName(int32 month) {
  if (month < 1 || month > 12) return {};
  return monthNames()[static_cast<std::size_t>(month - 1)];
}

String padded(int32 value, uint32 width) { return Pad(ToString(value), {width, u'0'}); }

String firstThree(const String& s) { return String(s.data(), s.size() < 3 ? s.size() : 3); }

enum class Token {
  Year4,
  Year2,
  Year,
  MonthName,
  MonthShort,
  Month2,
  Month,
  Day2,
  Day,
  WeekdayName,
  WeekdayShort,
  WeekdayJP,
  HalfDay,
  Hour2,
  Hour,
  Hour12Pad,
  Hour12,
  Minute2,
  Second2,
  Tenths,
  Hundredths,
  Millis,
};

struct TokenEntry {
  std::u16string_view text;
  Token token;
};

// Entries are compared with the whole run, so their order does not matter; a new Token also needs
// a case in formatDateToken.
constexpr std::array<TokenEntry, 22> tokenTable = {{
    {u"yyyy", Token::Year4},       {u"yy", Token::Year2},         {u"y", Token::Year},
    {u"MMMM", Token::MonthName},   {u"MMM", Token::MonthShort},   {u"MM", Token::Month2},
    {u"M", Token::Month},          {u"dd", Token::Day2},          {u"d", Token::Day},
    {u"EEEE", Token::WeekdayName}, {u"EEE", Token::WeekdayShort}, {u"E", Token::WeekdayJP},
    {u"a", Token::HalfDay},        {u"HH", Token::Hour2},         {u"H", Token::Hour},
    {u"hh", Token::Hour12Pad},     {u"h", Token::Hour12},         {u"mm", Token::Minute2},
    {u"ss", Token::Second2},       {u"S", Token::Tenths},         {u"SS", Token::Hundredths},
    {u"SSS", Token::Millis},
}};

bool isAsciiLetter(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

} // namespace

DateTime DateTime::Now() {
  const platform::LocalTime t = platform::LocalNow();
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds};
}

int32 DateTime::dayOfWeek() const noexcept {
  // 64-bit, so that no field value overflows; the result is the same as in 32 bits wherever that is defined.
  const int64 m = month, d = day;
  // January and February count as months 13 and 14 of the year before, which puts the leap day
  // last: 13 * (m + 12) + 8 is 13 * m + 164. For 1 January 2000, 1999 + 35 + 4 + 499 + 1 - 19 =
  // 2519, remainder 6, Saturday.
  if (month == 1 || month == 2) {
    const int64 y = int64{year} - 1;
    return static_cast<int32>((y + (13 * m + 164) / 5 + y / 400 + y / 4 + d - y / 100) % 7);
  }
  const int64 y = year;
  return static_cast<int32>(((13 * m + 8) / 5 + y / 400 + y / 4 + d + y - y / 100) % 7);
}

const String& DateTime::dayOfWeekName() const { return weekdayNames()[weekdayIndex(dayOfWeek())]; }

const String& DateTime::dayOfWeekNameJP() const { return weekdayNamesJP()[weekdayIndex(dayOfWeek())]; }

namespace detail {

// A run without an entry, such as yyy, gives the empty text and so vanishes from the output.
String formatDateToken(const DateTime& date, const String& token) {
  for (const auto& entry : tokenTable) {
    if (entry.text != token.view()) continue;
    switch (entry.token) {
    case Token::Year4: return padded(date.year, 4);
    case Token::Year2: return padded(date.year % 100, 2);
    case Token::Year: return ToString(date.year);
    case Token::MonthName: return monthName(date.month);
    case Token::MonthShort: return firstThree(monthName(date.month));
    case Token::Month2: return padded(date.month, 2);
    case Token::Month: return ToString(date.month);
    case Token::Day2: return padded(date.day, 2);
    case Token::Day: return ToString(date.day);
    case Token::WeekdayName: return date.dayOfWeekName();
    case Token::WeekdayShort: return firstThree(date.dayOfWeekName());
    case Token::WeekdayJP: return date.dayOfWeekNameJP();
    case Token::HalfDay: return date.hour <= 11 ? String(u"AM") : String(u"PM");
    case Token::Hour2: return padded(date.hour, 2);
    case Token::Hour: return ToString(date.hour);
    case Token::Hour12Pad: return padded(date.hour % 12, 2);
    case Token::Hour12: return ToString(date.hour % 12);
    case Token::Minute2: return padded(date.minute, 2);
    case Token::Second2: return padded(date.second, 2);
    case Token::Tenths: return ToString(date.milliseconds / 100);
    // Division truncates: 987 ms gives 9, 98 and 987 for S, SS and SSS.
    case Token::Hundredths: return padded(date.milliseconds / 10, 2);
    case Token::Millis: return padded(date.milliseconds, 3);
    }
  }
  return {};
}

} // namespace detail

// A lone quote switches literal text on or off, and a doubled one writes a quote in either state.
// At hour 9, h 'o''clock' gives 9 o'clock. An unclosed quote leaves the rest literal.
String DateTime::format(const String& pattern) const {
  String out;
  String token;
  bool quoting = false;
  auto flush = [&] {
    if (token.empty()) return;
    out.append(detail::formatDateToken(*this, token));
    token.clear();
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (!isAsciiLetter(c)) {
      // The pending run goes out before this character to keep the pattern's order, and token is
      // empty when quoting starts.
      flush();
      if (c == u'\'') {
        if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
          out.push_back(u'\'');
          ++i;
        } else {
          quoting = !quoting;
        }
      } else {
        out.push_back(c);
      }
    } else if (quoting) {
      out.push_back(c);
    } else {
      // A change of letter also ends a run, so yyyyMMdd needs no separators.
      if (!token.empty() && c != token.back()) flush();
      token.std::u16string::push_back(c);
    }
  }
  // A pattern that ends in a letter still has its last run pending here.
  flush();
  return out;
}

} // namespace tlv
