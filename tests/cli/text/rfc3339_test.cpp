// RFC 3339 times: written for any second, read back only in the form written.
#include "text/rfc3339.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace tolvanex_cli
