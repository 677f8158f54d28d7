#pragma once
// Helpers for the tests of the trigger classes: a clock the test sets, the log lines the
// code under test writes to standard output, and the catalogue text a line should hold.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "base/settings.h"
#include "exec/command_list.h"
#include "log/format.h"
#include "log/messages.h"
#include "platform/os2.h"
#include "tests/support/set_clock.h"
#include "tests/support/stdout_capture.h"

namespace trigger_test {

// A command block with no commands.
inline std::unique_ptr<TCommandList> NoCommands(const std::string& name) {
  return std::make_unique<TCommandList>(name);
}

// The text a catalogue message has with these arguments (as it stands in a log line).
inline std::string Message(str_Type id, std::initializer_list<TArg> args) {
  return FormatText(MessageText(id), TArgs(args.begin(), args.size()));
}

// What standard output received while the object lived (or until Text is first asked).
class TCapturedOutput {
 public:
  const std::string& Text() {
    if (!Finished) {
      Captured = Capture.Finish();
      Finished = true;
    }
    return Captured;
  }
  bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }
  std::size_t Count(const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = Text().find(part); at != std::string::npos; at = Text().find(part, at + 1)) ++count;
    return count;
  }

 private:
  TStdoutCapture Capture;
  bool Finished = false;
  std::string Captured;
};

// A local date and time in January 2024; 7 January is a Sunday, so day N is weekday N % 7.
inline os2::DATETIME January2024(int day, int hours, int minutes) {
  os2::DATETIME moment{};
  moment.year = 2024;
  moment.month = 1;
  moment.day = static_cast<os2::BYTE>(day);
  moment.hours = static_cast<os2::BYTE>(hours);
  moment.minutes = static_cast<os2::BYTE>(minutes);
  moment.weekday = static_cast<os2::BYTE>(day % 7);
  return moment;
}

// Puts the settings back to their defaults around each test, and gives the test a clock
// it sets, for the events it builds.
class TSettingsFixture : public testing::Test {
 protected:
  TSettingsFixture() { ResetSettings(); }
  ~TSettingsFixture() override { ResetSettings(); }
  void SetClock(const os2::DATETIME& moment) { Clock.Set(moment); }

  testing_support::TSetClock Clock;
};

}  // namespace trigger_test
