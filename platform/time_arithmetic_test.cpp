// Sums and differences of timespec values carry and borrow across the second.

#include "platform/time_arithmetic.h"

#include <gtest/gtest.h>

namespace {

using namespace os2;

struct TPair {
  time_t Seconds;
  long Nanoseconds;
};

bool Is(const timespec& t, TPair expected) {
  return t.tv_sec == expected.Seconds && t.tv_nsec == expected.Nanoseconds;
}

TEST(Timespec, SumsAndDifferencesStayWithinASecond) {
  const struct {
    timespec A, B;
    TPair Sum, Difference;
  } cases[] = {
      {{5, 100}, {2, 200}, {7, 300}, {2, 999999900}},
      {{5, 999999999}, {0, 1}, {6, 0}, {5, 999999998}},
      {{1, 500000000}, {1, 500000000}, {3, 0}, {0, 0}},
      {{1, 0}, {2, 1}, {3, 1}, {-2, 999999999}},  // a before b: negative seconds
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Is(Plus(c.A, c.B), c.Sum)) << c.A.tv_sec << "." << c.A.tv_nsec;
    EXPECT_TRUE(Is(Minus(c.A, c.B), c.Difference)) << c.A.tv_sec << "." << c.A.tv_nsec;
    EXPECT_TRUE(Is(Plus(Minus(c.A, c.B), c.B), {c.A.tv_sec, c.A.tv_nsec}));
  }
}

TEST(Timespec, MillisecondsCarryIntoSeconds) {
  EXPECT_TRUE(Is(PlusMilliseconds({10, 999000000}, 1), {11, 0}));
  EXPECT_TRUE(Is(PlusMilliseconds({10, 500000000}, 2750), {13, 250000000}));
  EXPECT_TRUE(Is(PlusMilliseconds({0, 0}, 4294967295ULL), {4294967, 295000000}));
}

TEST(Timespec, OrderAndSameness) {
  EXPECT_TRUE(Before({1, 5}, {1, 6}));
  EXPECT_TRUE(Before({1, 999999999}, {2, 0}));
  EXPECT_FALSE(Before({2, 0}, {2, 0}));
  EXPECT_FALSE(Before({3, 0}, {2, 999999999}));
  EXPECT_TRUE(SameTime({7, 8}, {7, 8}));
  EXPECT_FALSE(SameTime({7, 8}, {7, 9}));
  EXPECT_FALSE(SameTime({7, 8}, {8, 8}));
}

}  // namespace
