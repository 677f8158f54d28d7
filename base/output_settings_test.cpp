// The output settings from the environment: the charset and the language, their unknown
// values refused with a line on standard error, and the journal on standard output.
// Standard output is a file here, never a terminal.

#include "base/output_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "tests/support/stdout_capture.h"

namespace {

struct OutputCase {
  const char* Name;
  const char* Charset;   // TARVONEL_CHARSET; null: unset
  const char* Language;  // TARVONEL_LANG; null: unset
  bool Journal;          // JOURNAL_STREAM names standard output
  bool Accepted;
  // This and the two forms below are compared only when the values are accepted; a refused case
  // ends at its complaint.
  TLanguage ExpectedLanguage;
  TOutputForm Screen;
  TOutputForm Log;
  // Only a part of the message, the variable with its value; the test looks for it anywhere in the
  // line.
  const char* Complaint;  // what standard error says when refused
};
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.Name; }

// What ReadOutputEnvironment makes of kCp866Form when standard output is the journal: the encoding
// stays, while the LF line end and the prefix are switched on.
constexpr TOutputForm kJournalCp866{encCp866, true, true};
constexpr TOutputForm kJournalUtf8{encUtf8, true, true};

class OutputEnvironment : public ::testing::TestWithParam<OutputCase> {
 protected:
  void SetUp() override { ResetOutputForms(); }
  // Environment and forms belong to the whole process, so both are put back for the tests that
  // follow.
  void TearDown() override {
    for (const char* name : {"TARVONEL_CHARSET", "TARVONEL_LANG", "JOURNAL_STREAM"}) unsetenv(name);
    ResetOutputForms();
  }
};

// Null unsets the variable, so a value inherited from the shell that runs the tests cannot decide
// a case.
void SetOrUnset(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

TEST_P(OutputEnvironment, ChoosesTheForms) {
  const OutputCase& c = GetParam();
  SetOrUnset("TARVONEL_CHARSET", c.Charset);
  SetOrUnset("TARVONEL_LANG", c.Language);
  TStdoutCapture errors(2);
  // Has to start before fstat below, which must see the file that stands in for standard output
  // during the call.
  TStdoutCapture screen;
  struct stat status {};
  ASSERT_EQ(fstat(1, &status), 0);
  // JOURNAL_STREAM names a stream as "device:inode" in decimal. Built from descriptor 1 itself, it
  // makes the captured file pass for the journal.
  const std::string stream = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  SetOrUnset("JOURNAL_STREAM", c.Journal ? stream.c_str() : nullptr);
  const bool accepted = ReadOutputEnvironment();
  // Both captures finish before the first expectation is checked.
  screen.Finish();
  const std::string complaint = errors.Finish();

  EXPECT_EQ(accepted, c.Accepted);
  if (!c.Accepted) {
    EXPECT_NE(complaint.find(c.Complaint), std::string::npos) << complaint;
    EXPECT_EQ(complaint.back(), '\n');
    return;
  }
  // An accepted environment must leave standard error empty.
  EXPECT_EQ(complaint, "");
  EXPECT_EQ(Language, c.ExpectedLanguage);
  EXPECT_EQ(ScreenForm, c.Screen);
  EXPECT_EQ(LogForm, c.Log);
}

// An empty value counts as unset because TarvonelVariable answers null for it. The journal rows
// change the screen's form alone; the log's form follows TARVONEL_CHARSET only. "UnknownCharset"
// also gives a valid language, and the complaint still names the charset, which is checked first.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputEnvironment,
    ::testing::Values(
        OutputCase{"Nothing", nullptr, nullptr, false, true, langRussian, kCp866Form, kCp866Form, ""},
        OutputCase{"Utf8", "UTF-8", nullptr, false, true, langRussian, kUtf8Form, kUtf8Form, ""},
        OutputCase{"Utf8InAnyCaseWithoutHyphen", "utf8", nullptr, false, true, langRussian, kUtf8Form, kUtf8Form, ""},
        OutputCase{"Cp866", "cp866", nullptr, false, true, langRussian, kCp866Form, kCp866Form, ""},
        OutputCase{"EmptyIsUnset", "", "", false, true, langRussian, kCp866Form, kCp866Form, ""},
        OutputCase{"English", nullptr, "en", false, true, langEnglish, kCp866Form, kCp866Form, ""},
        OutputCase{"RussianInAnyCase", nullptr, "RU", false, true, langRussian, kCp866Form, kCp866Form, ""},
        OutputCase{"EnglishInUtf8", "UTF-8", "EN", false, true, langEnglish, kUtf8Form, kUtf8Form, ""},
        OutputCase{"JournalKeepsTheCharsetOfTheScreen", nullptr, nullptr, true, true, langRussian, kJournalCp866,
                   kCp866Form, ""},
        OutputCase{"JournalInUtf8", "UTF-8", nullptr, true, true, langRussian, kJournalUtf8, kUtf8Form, ""},
        OutputCase{"UnknownCharset", "KOI8-R", "en", false, false, langRussian, kCp866Form, kCp866Form,
                   "TARVONEL_CHARSET=\"KOI8-R\""},
        OutputCase{"UnknownLanguage", "UTF-8", "de", false, false, langRussian, kCp866Form, kCp866Form,
                   "TARVONEL_LANG=\"de\""}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.Name); });

}  // namespace
