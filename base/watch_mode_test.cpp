// TARVONEL_WATCH: the values that choose a watch mode, and the refusal of any other.

#include "base/watch_mode.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

// One value of TARVONEL_WATCH and its outcome. A row that is not valid needs a non-null value,
// since the expected message is built from it.
struct TWatchValue {
  const char* value;  // null: unset
  bool valid;
  // For a refused value this mode is never reached; it only fixes the start, which is the other
  // one.
  TWatchMode mode;
};

class WatchModeValues : public testing::TestWithParam<TWatchValue> {
 protected:
  // Runs after each row, so neither the variable nor the mode reaches another test.
  ~WatchModeValues() override {
    unsetenv("TARVONEL_WATCH");
    WatchMode = TWatchMode::Inotify;
  }
};

TEST_P(WatchModeValues, ChooseTheModeOrAreRefused) {
  const TWatchValue& given = GetParam();
  if (given.value != nullptr) setenv("TARVONEL_WATCH", given.value, 1);
  else unsetenv("TARVONEL_WATCH");
  // The opposite of what is expected, so that a value that changes nothing is noticed.
  WatchMode = given.mode == TWatchMode::Poll ? TWatchMode::Inotify : TWatchMode::Poll;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadWatchMode(), given.valid);
  const std::string said = testing::internal::GetCapturedStderr();
  if (given.valid) {
    EXPECT_EQ(WatchMode, given.mode);
    EXPECT_EQ(said, "");
  } else {
    // Still the starting mode: "polling" has Poll in its row, starts from Inotify and must stay
    // there.
    EXPECT_EQ(WatchMode, given.mode == TWatchMode::Poll ? TWatchMode::Inotify : TWatchMode::Poll) << "unchanged";
    EXPECT_EQ(said, std::string("tarvonel: TARVONEL_WATCH=\"") + given.value + "\" is not known; use inotify or poll\n");
  }
}

// " poll" is refused because SameNoCase compares lengths first and nothing trims the value, and
// "polling" because a matching beginning is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchModeValues,
    testing::Values(TWatchValue{nullptr, true, TWatchMode::Inotify}, TWatchValue{"", true, TWatchMode::Inotify},
                    TWatchValue{"inotify", true, TWatchMode::Inotify}, TWatchValue{"INotify", true, TWatchMode::Inotify},
                    TWatchValue{"poll", true, TWatchMode::Poll}, TWatchValue{"POLL", true, TWatchMode::Poll},
                    TWatchValue{"polling", false, TWatchMode::Poll}, TWatchValue{" poll", false, TWatchMode::Poll},
                    TWatchValue{"fanotify", false, TWatchMode::Inotify}));

}  // namespace
