// The start of this process, and of one that does not exist.

#include "platform/process_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Both starts come from the one clock /proc counts in: a parent started no later than its
// child, and a start read twice is the same.
TEST(ProcessStart, ThisProcessStartedNoEarlierThanItsParent) {
  const std::optional<os2::MOMENT> started = os2::ProcessStartMoment(static_cast<os2::PID>(getpid()));
  const std::optional<os2::MOMENT> parent = os2::ProcessStartMoment(static_cast<os2::PID>(getppid()));
  ASSERT_TRUE(started);
  ASSERT_TRUE(parent);
  EXPECT_LE(*parent, *started);
  EXPECT_EQ(os2::ProcessStartMoment(static_cast<os2::PID>(getpid())), started);
  EXPECT_GT(*started, 0);
}

TEST(ProcessStart, NoneForAProcessThatDoesNotExist) {
  EXPECT_FALSE(os2::ProcessStartMoment(0x7FFFFFF0));
}

}  // namespace
