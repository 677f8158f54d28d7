#pragma once
// Catches every log line a test writes: the settings at their defaults, nothing on the
// screen, and every severity in a log file of a scratch directory, readable at any moment.
// Header only, for the test binaries that link the log.

#include <string>

#include "base/settings.h"
#include "log/log_file.h"
#include "tests/support/test_support.h"

namespace testing_support {

class TLogFileCapture {
 public:
  TLogFileCapture() {
    ResetSettings();
    ScreenOut.reset();
    StartLogFile(Dir.File("test.log"));
  }
  ~TLogFileCapture() {
    CloseLogFile();
    ResetSettings();
  }
  TLogFileCapture(const TLogFileCapture&) = delete;
  TLogFileCapture& operator=(const TLogFileCapture&) = delete;

  // Everything written so far, as the bytes of the log file.
  std::string Text() const { return Dir.Read("test.log"); }

 private:
  ScratchDir Dir;
};

}  // namespace testing_support
