/*
 * Writes a report to /dev/full, where every write fails for lack of space, and expects false.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "report/text_report.h"

namespace tolvanex {
namespace {

TEST(WriteReport, AFullDiskIsNotSuccess) {
  Mp3Analysis a;
  std::memset(&a, 0, sizeof a);
  EXPECT_FALSE(WriteReport("/dev/full", a, {}));
}

}  // namespace
}  // namespace tolvanex
