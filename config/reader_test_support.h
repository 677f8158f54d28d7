#pragma once
// For the tests of the events-file reader, the events and the command blocks: reading with
// the daemon's options, the log lines a test produced (through the log file), and the
// expected text of a catalogue message.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/settings.h"
#include "config/command_block.h"
#include "config/line_reader.h"
#include "config/load_events.h"
#include "config/read_state.h"
#include "events/last_run_copy_store.h"
#include "log/format.h"
#include "log/log.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "tests/support/test_support.h"

namespace reader_testing {

// The time events that these tests read are built, never checked: their store is never
// reached, and would keep what it was given in memory.
inline TLastRunStore& UnusedStore() {
  static TLastRunCopyStore store("unused.las");
  return store;
}

// The daemon's options, with a listener when one is given.
inline TReadOptions Options(TReadListener* listener = nullptr, TNamedObjects objects = TNamedObjects::Made) {
  return TReadOptions{.Listener = listener, .NamedObjects = objects, .Clock = SystemClock(), .LastRuns = UnusedStore()};
}

// The events of the text; null when it has an error, which goes to *error when asked for.
inline std::unique_ptr<TEventList> Read(TEventsText& text, std::optional<TReadError>* error = nullptr,
                                        const TReadOptions& options = Options()) {
  TReadResult result = ReadEvents(text, options);
  if (error != nullptr) *error = std::move(result.Error);
  return std::move(result.Events);
}

// The command block at the text's start; null when it has an error, as Read.
inline std::unique_ptr<TCommandList> ReadBlock(TEventsText& text, const std::string& eventName,
                                               std::optional<TReadError>* error = nullptr) {
  const TReadOptions options = Options();
  TReadState state(text, options);
  std::unique_ptr<TCommandList> list = ReadCommandBlock(state, eventName);
  if (error != nullptr) *error = std::move(state.Error);
  return list;
}

// The catalogue text of a message with its arguments, as LogMessage fills it in.
inline std::string Message(str_Type id, std::initializer_list<TArg> args = {}) {
  return FormatText(MessageText(id), std::span<const TArg>(args.begin(), args.size()));
}

inline std::string ErrorMessage(errType kind, std::string_view text) {
  const TArg args[] = {TArg(text)};
  return FormatText(ErrorText(kind), args);
}

// The whole str_SyntaxError text of a syntax error.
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
// the log captured.
class TReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ScreenOut = CharSetOf("");
  }
  void TearDown() override { ResetSettings(); }

  TCapturedLog Log;
};

// A case of a table of syntax errors: the text read, and the error it must end with.
struct TSyntaxErrorCase {
  const char* Name;
  std::string Text;
  errType Kind;
  std::string Argument;
  std::int32_t Line;
};

// The error must be the case's syntax error, with its argument and line.
inline void ExpectSyntaxError(const TSyntaxErrorCase& c, const std::optional<TReadError>& error) {
  ASSERT_TRUE(error) << "accepted: " << c.Text;
  EXPECT_EQ(error->Kind, TReadError::TKind::Syntax);
  EXPECT_EQ(error->ExitCode(), 1);
  EXPECT_EQ(SyntaxError(error->Error, error->Text, error->Line), SyntaxError(c.Kind, c.Argument, c.Line));
}

// The test name of a table row: the row's Name.
inline constexpr auto CaseName = [](const auto& info) { return std::string(info.param.Name); };

}  // namespace reader_testing
