// RFC 3339 times: written for any second, read back only in the form written.
#include "text/rfc3339.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolvanex_cli {
namespace {

TEST(Rfc3339, WrittenInUtc) {
  EXPECT_EQ(Rfc3339(0, 0), "1970-01-01T00:00:00.000000000Z");
  EXPECT_EQ(Rfc3339(1797883865, 123456789), "2026-12-21T20:11:05.123456789Z");
  EXPECT_EQ(Rfc3339(951782400, 0), "2000-02-29T00:00:00.000000000Z");  // a leap day
  EXPECT_EQ(Rfc3339(-1, 999999999), "1969-12-31T23:59:59.999999999Z");
  EXPECT_EQ(Rfc3339(253402300799, 0), "9999-12-31T23:59:59.000000000Z");
  EXPECT_EQ(Rfc3339(253402300800, 0), "10000-01-01T00:00:00.000000000Z");
}

TEST(Rfc3339, ReadBackOnlyAsWritten) {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  ASSERT_TRUE(ReadRfc3339("2026-12-21T20:11:05.123456789Z", seconds, nanoseconds));
  EXPECT_EQ(seconds, 1797883865);
  EXPECT_EQ(nanoseconds, 123456789u);
  for (const char* text :
       {"2026-02-30T20:11:05.123456789Z", "2026-12-21 20:11:05.123456789Z", "2026-12-21T20:11:05Z",
        "2026-12-21T24:00:00.000000000Z", "2026-12-21T20:11:05.123456789+00:00",
        "+026-12-21T20:11:05.123456789Z", "10000-01-01T00:00:00.000000000Z"}) {
    EXPECT_FALSE(ReadRfc3339(text, seconds, nanoseconds)) << text;
  }
}

// Every day of the month read back, and none past it, in years that are
// leap years by each rule and years that are not: what is read is written
// again as it was.
TEST(Rfc3339, ReadsTheDaysEachMonthHas) {
  for (const int year : {0, 1, 4, 100, 400, 1900, 1969, 1970, 2000, 2023, 2024, 2100, 9999}) {
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int days[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT23:59:59.000000007Z", year, month, day);
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        const bool read = ReadRfc3339(text, seconds, nanoseconds);
        EXPECT_EQ(read, day >= 1 && day <= days[month - 1]) << text;
        if (read) {
          EXPECT_EQ(Rfc3339(seconds, nanoseconds), text);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolvanex_cli
