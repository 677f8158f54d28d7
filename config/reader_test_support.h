#pragma once
// For the tests of the events-file reader, the events and the command blocks: the log
// lines a test produced (through the log file), the expected text of a catalogue message,
// and a fatal-error handler that throws so that a syntax error returns to the test.

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "base/settings.h"
#include "config/line_reader.h"
#include "log/format.h"
#include "log/log.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "tests/support/fatal_end.h"
#include "tests/support/test_support.h"

namespace reader_testing {

// The exit code with which read() ended the process through the fatal-error handler;
// -1 when it returned.
template <typename Read>
int ConfigExitCode(Read&& read) {
  try {
    read();
  } catch (const testing_support::TFatalEnd& end) {
    return end.Code;
  }
  return -1;
}

using TThrowOnConfigFailure = testing_support::TThrowOnFatalEnd;

// The catalogue text of a message with its arguments, as LogMessage fills it in.
inline std::string Message(str_Type id, std::initializer_list<TArg> args = {}) {
  return FormatText(MessageText(id), std::span<const TArg>(args.begin(), args.size()));
}

inline std::string ErrorMessage(errType kind, std::string_view text) {
  const TArg args[] = {TArg(text)};
  return FormatText(ErrorText(kind), args);
}

// The whole str_SyntaxError text of a ConfigError.
inline std::string SyntaxError(errType kind, std::string_view text, std::int32_t line) {
  return Message(str_SyntaxError, {ErrorMessage(kind, text), line});
}

struct TLogLine {
  char Severity;
  std::string Text;  // after "]": the indentation (NestingDepth + 1 blanks), then the text
  bool operator==(const TLogLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TLogLine& line) {
  return out << line.Severity << " ]" << line.Text;
}

// A line at depth 0 as a test expects it.
inline TLogLine Line(str_Type id, std::initializer_list<TArg> args = {}, int depth = 0) {
  return TLogLine{MessageSeverity(id), std::string(depth + 1, ' ') + Message(id, args)};
}

// Sends every line to a log file of its own and none to the screen while it lives.
class TCapturedLog {
 public:
  TCapturedLog() : SavedScreen(ScreenOut), SavedLog(LogOut) {
    ScreenOut = CharSetOf("");
    LogOut = CharSetOf("!#%*+:");
    CloseLogFile();
    StartLogFile(Dir.File("captured.log"));
  }
  ~TCapturedLog() {
    CloseLogFile();
    ScreenOut = SavedScreen;
    LogOut = SavedLog;
  }
  TCapturedLog(const TCapturedLog&) = delete;
  TCapturedLog& operator=(const TCapturedLog&) = delete;

  // Every line written so far, in order. Leaves the log file as it found it.
  std::vector<TLogLine> Lines() const {
    const bool wasOpen = LogFileIsOpen();
    CloseLogFile();
    const std::string bytes = Dir.Read("captured.log");
    if (wasOpen) OpenLogFile();
    std::vector<TLogLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find("\n\r", start);
      if (end == std::string::npos) end = bytes.size();
      const std::string line = bytes.substr(start, end - start);
      const std::size_t bracket = line.find(']');
      lines.push_back(TLogLine{line.empty() ? '\0' : line[0],
                               bracket == std::string::npos ? line : line.substr(bracket + 1)});
      start = end + 2;
    }
    return lines;
  }

  // The lines of every other severity (for instance all but the debug traces).
  std::vector<TLogLine> LinesWithout(char severity) const {
    std::vector<TLogLine> kept;
    for (const TLogLine& line : Lines()) {
      if (line.Severity != severity) kept.push_back(line);
    }
    return kept;
  }

 private:
  testing_support::ScratchDir Dir;
  TCharSet SavedScreen;
  TCharSet SavedLog;
};

// A fixture for reading and running: default settings with nothing on the screen,
// LineNumber from 0, the log captured, syntax errors thrown.
class TReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ScreenOut = CharSetOf("");
    LineNumber = 0;
  }
  void TearDown() override { ResetSettings(); }

  TCapturedLog Log;
  TThrowOnConfigFailure Fatal;
};

// A case of a table of syntax errors: the text read, and the error it must end with.
struct TSyntaxErrorCase {
  const char* Name;
  std::string Text;
  errType Kind;
  std::string Argument;
  std::int32_t Line;
};

// read() must end with exit code 1, its last log line the case's syntax error.
template <typename Read>
void ExpectSyntaxError(const TCapturedLog& log, const TSyntaxErrorCase& c, Read&& read) {
  EXPECT_EQ(ConfigExitCode(read), 1) << "accepted: " << c.Text;
  const auto lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (TLogLine{'!', " " + SyntaxError(c.Kind, c.Argument, c.Line)}));
}

// The test name of a table row: the row's Name.
inline constexpr auto CaseName = [](const auto& info) { return std::string(info.param.Name); };

}  // namespace reader_testing
