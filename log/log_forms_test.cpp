// The output forms of the log lines: UTF-8 texts with LF alone, the screen and the log file
// each in a form of its own with user text unchanged in both, the journal's priorities,
// and the English catalogue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/output_settings.h"
#include "base/settings.h"
#include "log/log.h"
#include "log/log_file.h"
#include "tests/support/log_times.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_support.h"

namespace {

// Every line as if written at 14:03:27.
std::string Timed(std::string text) { return testing_support::LogTimesAs("14:03:27", std::move(text)); }
// Builds the line without writing it, so the cut and the line end can be checked apart from screen
// and file; the time is replaced only afterwards.
template <typename... Args>
std::string BuiltLine(Args&&... args) {
  return Timed(BuildLogLine(std::forward<Args>(args)...));
}

// The output forms, the language and the nesting depth live outside the fixture, so a test's
// changes would reach the next one if they were not put back.
class LogForms : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetOutputForms();
    NestingDepth = 0;
  }
  void TearDown() override {
    // Also runs after tests that opened no log file or closed it themselves, so the call has to
    // accept having nothing to close.
    CloseLogFile();
    ResetOutputForms();
    ResetSettings();
  }

  // Takes a string because "я" is two bytes in UTF-8, which the count-and-char constructor of
  // std::string cannot repeat.
  std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
  }

  // Destroyed after TearDown, so the log file inside it is closed first.
  testing_support::ScratchDir Dir;
};

TEST_F(LogForms, Utf8LinesEndWithLfAlone) {
  ScreenForm = kUtf8Form;
  TStdoutCapture screen;
  LogMessage(str_Exit);
  LogMessage({3, "BACKUP"}, str_ExecutingEvent);
  EXPECT_EQ(Timed(screen.Finish()), "+ 14:03:27 [1] Выход.\n+ 14:03:27 [1] Гpуппа 3 - Выполняется событие BACKUP.\n");
}

// With LF alone, the text gives way and the line end stays: 15 for the prefix, 239 for the text
// and 1 for the LF make 255. In UTF-8 the limit counts letters, not bytes, as 239 times "я" is
// already 478 bytes.
TEST_F(LogForms, LongLinesKeepTheirLfAndWholeLetters) {
  const std::string prefix = "+ 14:03:27 [1] ";
  EXPECT_EQ(BuiltLine('+', Repeated("я", 300), kUtf8Form), prefix + Repeated("я", 239) + "\n");
  // The journal form changes only the line end here: the built line carries no "<5>", so the
  // priority must be added later, on output.
  const TOutputForm journalCp866{encCp866, true, true};
  EXPECT_EQ(BuiltLine('+', std::string(300, 'z'), journalCp866), prefix + std::string(239, 'z') + "\n");
  EXPECT_EQ(BuiltLine('+', "short", kUtf8Form), prefix + "short\n");
}

// Only catalogue text is converted for each target. The user bytes are valid in neither encoding
// as a whole, so converting them on either path would break the comparison.
TEST_F(LogForms, ScreenAndLogFileEachGetTheirOwnFormAndUserTextUnchanged) {
  ScreenForm = kUtf8Form;
  LogForm = kCp866Form;
  StartLogFile(Dir.File("tav.log"));
  const std::string user = "\xFF\xA0 ü";  // bytes of two code pages, as an events file may hold them
  TStdoutCapture screen;
  LogMessage({user}, str_EchoCommand);
  LogError(errUnknownCommand, {user});
  LogMessage(str_Exit);
  CloseLogFile();
  EXPECT_EQ(Timed(screen.Finish()), "+ 14:03:27 [1] " + user + "\n! 14:03:27 [1] Ошибка Hеизвестная команда " + user +
                                 ".\n+ 14:03:27 [1] Выход.\n");
  EXPECT_EQ(Timed(Dir.Read("tav.log")), "+ 14:03:27 [1] " + user + "\n\r! 14:03:27 [1] " +
                                     ToCp866("Ошибка Hеизвестная команда ") + user + ".\n\r+ 14:03:27 [1] " +
                                     ToCp866("Выход.") + "\n\r");
}

// Prefix joins the journal priority and the severity character, so a changed severity in the
// catalogue fails the test as well.
struct PriorityCase {
  str_Type Id;
  const char* Prefix;
};

TEST_F(LogForms, JournalLinesStartWithThePriorityOfTheirSeverity) {
  ScreenForm = TOutputForm{encCp866, true, true};
  StartLogFile(Dir.File("tav.log"));
  const PriorityCase cases[] = {
      {str_EventNotFound, "<3>!"}, {str_SemaErrorPosting, "<4>*"}, {str_Exit, "<5>+"},
      {str_VariableValue, "<6>#"}, {str_SemaPosted, "<7>:"},       {str_DebugInformation, "<7>%"},
  };
  for (const PriorityCase& c : cases) {
    TStdoutCapture screen;
    // One argument list serves all six ids, although str_Exit has no placeholder and
    // str_DebugInformation has three; hence only the start and the end of each line are checked.
    LogMessage({"X", "Y"}, c.Id);
    const std::string line = Timed(screen.Finish());
    EXPECT_EQ(line.rfind(c.Prefix, 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n') << line;
  }
  CloseLogFile();
  const std::string file = Timed(Dir.Read("tav.log"));
  // None of the six texts contains '<', so finding one would mean that a priority had leaked into
  // the file.
  EXPECT_EQ(file.find('<'), std::string::npos);
  EXPECT_EQ(file.rfind("! 14:03:27 [1] ", 0), 0u);
}

// Raw text gets no time or thread number, only a final LF if it lacks one. The journal takes each
// line as an entry of its own, so the priority for '+' must be repeated after every inner LF.
TEST_F(LogForms, RawTextsGetThePriorityOnEachLineInTheJournal) {
  {
    TStdoutCapture screen;
    WriteRaw("first\nsecond", '+');
    EXPECT_EQ(Timed(screen.Finish()), "first\nsecond\n");
  }
  ScreenForm.JournalPrefix = true;
  TStdoutCapture screen;
  WriteRaw("first\nsecond", '+');
  EXPECT_EQ(Timed(screen.Finish()), "<5>first\n<5>second\n");
}

TEST_F(LogForms, EnglishCatalogueFillsTheSameArguments) {
  Language = langEnglish;
  TStdoutCapture screen;
  LogMessage({3, "BACKUP"}, str_ExecutingEvent);
  LogError(errUnknownCommand, {"FOO"});
  EXPECT_EQ(Timed(screen.Finish()),
            "+ 14:03:27 [1] Group 3: running event BACKUP.\n\r! 14:03:27 [1] Error: unknown command FOO.\n\r");
  EXPECT_STREQ(ScreenText(str_Exit), "Exiting.");
}

// A line that tells of a failure: priority err in the journal, whatever its severity, and
// the same bytes as LogMessage's everywhere else.
TEST_F(LogForms, AnErrorMessageIsAnErrorOnlyToTheJournal) {
  Language = langEnglish;
  std::string plain[2];
  // A capture per pass keeps the two outputs apart, so they can be compared byte for byte.
  for (int i = 0; i < 2; ++i) {
    TStdoutCapture screen;
    if (i == 0) LogMessage({3, "BACKUP"}, str_EventExecuted);
    else LogErrorMessage({3, "BACKUP"}, str_EventExecuted);
    plain[i] = Timed(screen.Finish());
  }
  EXPECT_EQ(plain[0], plain[1]);
  // Only the prefix is switched on and the line end stays the same, so the lines captured above
  // can be reused in the expected text.
  ScreenForm.JournalPrefix = true;
  TStdoutCapture screen;
  LogMessage({3, "BACKUP"}, str_EventExecuted);
  LogErrorMessage({3, "BACKUP"}, str_EventExecuted);
  const std::string journal = Timed(screen.Finish());
  const std::string line = plain[0];
  EXPECT_EQ(journal, "<5>" + line + "<3>" + line);
}

}  // namespace
