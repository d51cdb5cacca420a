#pragma once
// Calendar date and time of day with milliseconds, and its pattern formatter.
#include "core/String.hpp"

namespace tlv {

struct DateTime {
  int32 year = 0;
  int32 month = 0; // 1-12
  int32 day = 0;   // 1-31
  int32 hour = 0;  // 0-23
  int32 minute = 0;
  int32 second = 0;
  int32 milliseconds = 0;

  // The local time now.
  static DateTime Now();

  // Letters form tokens ("yyyy", "MM", "HH", "SSS"...); 'text' in apostrophes is copied, '' gives one apostrophe.
  String format(const String& pattern) const;
  // 0 = Sunday; negative for dates before year 1.
  int32 dayOfWeek() const noexcept;
  // "Sunday"..."Saturday", or "null" for a negative weekday.
  const String& dayOfWeekName() const;
  // "日"..."土", or "null" for a negative weekday.
  const String& dayOfWeekNameJP() const;

  bool operator==(const DateTime&) const noexcept = default;
};

namespace detail {
// The text of one pattern token; empty for an unknown token.
String formatDateToken(const DateTime& date, const String& token);
} // namespace detail

} // namespace tlv
