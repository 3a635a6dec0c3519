/*
 * Splits the seconds into whole days and a time of day, turns the days into a calendar date with
 * integer arithmetic, and prints both into the caller's 20 bytes.
 */
#include "core/ShootingDate.h"

#include <cstdio>

namespace {

struct CivilDate {
  int64_t year;
  unsigned month, day;
};

// The proleptic Gregorian date of a day count from 1970-01-01, in 64 bits
// so that no stamp of the 32-bit range wraps.
CivilDate FromDays(int64_t days) {
  // Years counted from March put the leap day last. Day 0 becomes 719468: era 4, yearOfEra 369,
  // dayOfYear 306, shiftedMonth 10, hence 1 January 1970.
  days += 719468;  // from 0000-03-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
  CivilDate date;
  date.day = unsigned(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  date.month = unsigned(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

}  // namespace

void FormatShootingDate(uint32_t secondsSince1970, char (&out)[20]) {
  out[0] = 0;
  const int64_t seconds = int64_t(secondsSince1970);
  const CivilDate date = FromDays(seconds / 86400);
  const int64_t ofDay = seconds % 86400;
  char text[64];
  int length =
      std::snprintf(text, sizeof text, "%04lld:%02u:%02u %02d:%02d:%02d", (long long)date.year,
                    date.month, date.day, int(ofDay / 3600), int(ofDay / 60 % 60), int(ofDay % 60));
  // The usual 19 characters and their zero fill out exactly.
  if (length <= 0 || size_t(length) >= sizeof out) return;
  for (int i = 0; i <= length; ++i) out[i] = text[i];
}
