// TARVONEL_FUTEX_WAITV: the values that choose how the daemon's muxwaits sleep, the
// attributes they give, and the refusal of any other value.

#include "base/futex_waitv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

// Runs each table row through the real environment variable and the global choice, with standard
// error captured, then checks the result, the choice and the message together. A separate test
// sets the choice directly and checks the attribute bits. Both put the choice back to Auto, since
// it is shared by the whole test process.
struct TFutexWaitvValue {
  const char* value;  // null: unset
  bool valid;
  TFutexWaitv choice;
};

class FutexWaitvValues : public testing::TestWithParam<TFutexWaitvValue> {
 protected:
  // Runs after a failed row too, so neither the variable nor the choice leaks into the next test.
  ~FutexWaitvValues() override {
    unsetenv("TARVONEL_FUTEX_WAITV");
    FutexWaitv = TFutexWaitv::Auto;
  }
};

TFutexWaitv Other(TFutexWaitv choice) { return choice == TFutexWaitv::Off ? TFutexWaitv::Auto : TFutexWaitv::Off; }

TEST_P(FutexWaitvValues, ChooseTheWayOrAreRefused) {
  const TFutexWaitvValue& given = GetParam();
  if (given.value != nullptr) setenv("TARVONEL_FUTEX_WAITV", given.value, 1);
  else unsetenv("TARVONEL_FUTEX_WAITV");
  // The opposite of what is expected, so that a value that changes nothing is noticed.
  FutexWaitv = Other(given.choice);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadFutexWaitv(), given.valid);
  const std::string said = testing::internal::GetCapturedStderr();
  if (given.valid) {
    EXPECT_EQ(FutexWaitv, given.choice);
    EXPECT_EQ(said, "");
  } else {
    EXPECT_EQ(FutexWaitv, Other(given.choice)) << "unchanged";
    EXPECT_EQ(said, std::string("tarvonel: TARVONEL_FUTEX_WAITV=\"") + given.value + "\" is not known; use auto or off\n");
  }
}

// In a refused row the third field only picks the starting choice: "on" with Off starts from Auto
// and must stay there, "0" with Auto starts from Off. The row "off " shows that a trailing blank
// is not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, FutexWaitvValues,
    testing::Values(TFutexWaitvValue{nullptr, true, TFutexWaitv::Auto}, TFutexWaitvValue{"", true, TFutexWaitv::Auto},
                    TFutexWaitvValue{"auto", true, TFutexWaitv::Auto}, TFutexWaitvValue{"AUTO", true, TFutexWaitv::Auto},
                    TFutexWaitvValue{"off", true, TFutexWaitv::Off}, TFutexWaitvValue{"Off", true, TFutexWaitv::Off},
                    TFutexWaitvValue{"on", false, TFutexWaitv::Off}, TFutexWaitvValue{"0", false, TFutexWaitv::Auto},
                    TFutexWaitvValue{"off ", false, TFutexWaitv::Auto}));

TEST(FutexWaitvAttributes, OffAddsTheBitThatKeepsMuxwaitsFromTheVectoredWait) {
  FutexWaitv = TFutexWaitv::Auto;
  EXPECT_EQ(WaitAnyAttributes(), os2::DCMW_WAIT_ANY);
  FutexWaitv = TFutexWaitv::Off;
  EXPECT_EQ(WaitAnyAttributes(), os2::DCMW_WAIT_ANY | os2::DCMW_NO_FUTEX_WAITV);
  FutexWaitv = TFutexWaitv::Auto;
}

}  // namespace
