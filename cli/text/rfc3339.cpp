// RFC 3339 times: written from seconds, and read back only in that form.
#include "text/rfc3339.h"

#include <charconv>

namespace tolvanex_cli {
namespace {

// A year of up to 19 digits and a sign, and the 26 bytes around it.
constexpr std::size_t kMostLength = 48;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last, where it shifts no later month.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is first moved down by 399: -1 gives era -1
  // and yoe 399, which keeps yoe in 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 checks the constants: y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
  // 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Leap days come out before the division by 365. The last term matters on an era's final day:
  // 146096 - 100 + 4 - 1 is 145999, year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March as 0, undoing the formula in DaysFromCivil: doy 306 gives mp 10, hence
  // January, and day 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Digits of `text` at [at, at + n) as a number; false for anything else.
bool DigitsAt(std::string_view text, std::size_t at, std::size_t n, std::uint32_t& value) {
  value = 0;
  // The bounds are the caller's to keep: ReadRfc3339 checks the length first, and its longest
  // field, nine digits, fits 32 bits.
  for (std::size_t k = at; k < at + n; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(text[k] - '0');
  }
  return true;
}

// The time into `text`, kMostLength bytes; its length.
std::size_t WriteRfc3339(char* text, std::int64_t seconds, std::uint32_t nanoseconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Before 1970 the remainder is negative: second -1 gives days 0 and rest -1, turned here into
  // day -1 and 86399, which is 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  char* at = text;
  // Fills a field of fixed width from its last digit back, with leading zeros; digits beyond the
  // width are dropped, so `nanoseconds` has to be below 1000000000.
  const auto digits = [&at](std::uint64_t value, int width) {
    for (int k = width - 1; k >= 0; --k) {
      at[k] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    at += width;
  };
  if (year < 0 || year > 9999) {
    if (year < 0) *at++ = '-';
    const auto magnitude = static_cast<std::uint64_t>(year < 0 ? -year : year);
    at = std::to_chars(at, text + kMostLength, magnitude).ptr;
  } else {
    digits(static_cast<std::uint64_t>(year), 4);
  }
  *at++ = '-';
  digits(month, 2);
  *at++ = '-';
  digits(day, 2);
  *at++ = 'T';
  digits(static_cast<std::uint64_t>(rest / 3600), 2);
  *at++ = ':';
  digits(static_cast<std::uint64_t>(rest / 60 % 60), 2);
  *at++ = ':';
  digits(static_cast<std::uint64_t>(rest % 60), 2);
  *at++ = '.';
  digits(nanoseconds, 9);
  *at++ = 'Z';
  return static_cast<std::size_t>(at - text);
}

}  // namespace

void AppendRfc3339(std::string& out, std::int64_t seconds, std::uint32_t nanoseconds) {
  char text[kMostLength];
  out.append(text, WriteRfc3339(text, seconds, nanoseconds));
}

std::string Rfc3339(std::int64_t seconds, std::uint32_t nanoseconds) {
  std::string text;
  AppendRfc3339(text, seconds, nanoseconds);
  return text;
}

bool ReadRfc3339(std::string_view t, std::int64_t& seconds, std::uint32_t& nanoseconds) {
  // YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ
  if (t.size() != 30 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || t[19] != '.' || t[29] != 'Z') {
    return false;
  }
  std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nano = 0;
  // The length test above keeps these reads in range. Second 60 is refused, since the writer's
  // `rest % 60` stops at 59.
  if (!DigitsAt(t, 0, 4, year) || !DigitsAt(t, 5, 2, month) || !DigitsAt(t, 8, 2, day) ||
      !DigitsAt(t, 11, 2, hour) || !DigitsAt(t, 14, 2, minute) || !DigitsAt(t, 17, 2, second) ||
      !DigitsAt(t, 20, 9, nano) || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
      second > 59) {
    return false;
  }
  // Only a day the month has, as the writer writes no other: no 30 February.
  constexpr std::uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The month is known to be 1 to 12 here, so the index stays inside the table.
  if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1u : 0u)) return false;
  seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  nanoseconds = nano;
  return true;
}

}  // namespace tolvanex_cli
