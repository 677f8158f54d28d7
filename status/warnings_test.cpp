// Each warning on its own case, with its line, and none on a clean file that uses every
// feature the warnings look at.

#include "status/warnings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "status/check_test_support.h"

namespace {

using tavcheck_testing::TCheckFixture;

// @ in a case's text stands for the scratch directory.
std::string InDir(std::string text, const std::string& dir) {
  // The search goes on behind the inserted path. Starting again at the same place would find an @
  // inside the directory's own name and replace it without end. A text without @ comes back
  // unchanged.
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size())) {
    text.replace(at, 1, dir);
  }
  return text;
}

// Base of both kinds of test here: it puts the scratch directory into a text, has the fixture
// check it and hands back only the warnings.
class WarningsTest : public TCheckFixture {
 protected:
  std::vector<TWarning> WarningsOf(const std::string& text) {
    const TCheckReport report = Check(InDir(text, Dir.Path()));
    // A file that does not load yields no warnings at all, so without this check a syntax error in
    // the clean file would let its test pass. It is an EXPECT because an ASSERT cannot be used in
    // a function that returns a value.
    EXPECT_TRUE(report.File.Loaded()) << text;
    return report.Warnings;
  }
};

TEST_F(WarningsTest, NoneOnACleanFile) {
  // Many of these events are near misses of a warning. A ';' stands inside double quotes in an
  // EXEC and in a REXX line, and a real comment follows a TIME header. RUN names an event defined
  // later and in small letters. The loop tests the clock in its body instead of in the DO clause,
  // the condition wraps its comparison in word(), and one flag file has no folder in its path. A
  // new check that is too eager should fail here, so a feature it looks at belongs in this text.
  const std::vector<TWarning> warnings = WarningsOf(
      "EVENT STARTUP TYPE NONE\n"
      "  EXEC echo \"a;b\"\n"
      "  EXEC LANG=C sh -c true\n"
      "  RUN helper\n"
      "END\n"
      "EVENT NIGHTLY TYPE TIME 23:30 ; at night\n"
      "  REXX\n"
      "  say \"a;b\"\n"
      "  call time 'R'\n"
      "  do forever\n"
      "    if time('E') >= 3 then leave\n"
      "  end\n"
      "  XXER\n"
      "END\n"
      "EVENT WEEKLY TYPE TIME 1.08:00\n  ECHO \"w\"\nEND\n"
      "EVENT TWICE TYPE TIME 00:00 EVERY 12:00\n  ECHO \"t\"\nEND\n"
      "EVENT QUARTER TYPE EVERY 00:15\n  ECHO \"q\"\nEND\n"
      "EVENT ASK TYPE EVALUATE word('NO YES', 1 + (TavGetGlobalVar('go') = 1))\n  ECHO \"a\"\nEND\n"
      "EVENT GO TYPE FLAG @/go.flg\n  ECHO \"g\"\nEND\n"
      "EVENT HERE TYPE FLAG here.flg\n  ECHO \"h\"\nEND\n"
      "EVENT INBOX TYPE MASK @/*.dat\n  ECHO \"i\"\nEND\n"
      "EVENT READS TYPE CHANGE !@/data.txt\n  ECHO \"r\"\nEND\n"
      "EVENT JOBS TYPE SEMAPHORE \\SEM32\\JOBS\\GO\n  ECHO \"j\"\nEND\n"
      "EVENT HELPER TYPE NONE\n  ECHO \"h\"\nEND\n"
      "EVENT CLEANUP TYPE NONE\n  ECHO \"c\"\nEND\n");
  // Each unwanted warning becomes a failure of its own with line and text, which tells more than a
  // wrong count would.
  for (const TWarning& warning : warnings) ADD_FAILURE() << warning.Line << ": " << warning.Text;
}

// One text with the warning expected from it. Text may contain @ for the scratch directory, and
// Line counts from 1 within Text.
struct TWarningCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and made of
  // letters, digits or underscores.
  const char* Name;
  const char* Text;
  std::int32_t Line;
  // Only a fragment of the message, compared exactly. That keeps the scratch directory's changing
  // path out of the table: "/none\" of the mask" begins after it.
  const char* Says;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const TWarningCase& c, std::ostream* out) { *out << c.Name; }

// Joins the checking fixture with the table's parameter; GoogleTest runs the body below once for
// each case.
class EachWarning : public WarningsTest, public ::testing::WithParamInterface<TWarningCase> {};

TEST_P(EachWarning, FiresOnItsCaseWithItsLine) {
  const TWarningCase& c = GetParam();
  const std::vector<TWarning> warnings = WarningsOf(c.Text);
  // Has to stop the test when the list is empty, because the failure message further down reads
  // the first warning.
  ASSERT_FALSE(warnings.empty()) << c.Text;
  bool found = false;
  for (const TWarning& warning : warnings) {
    // Line and text must match in the same warning. Further warnings from the same text do not
    // fail the case, unlike in the clean file.
    if (warning.Line == c.Line && warning.Text.find(c.Says) != std::string::npos) found = true;
  }
  EXPECT_TRUE(found) << "line " << c.Line << ": " << c.Says << "\ngot first " << warnings[0].Line << ": "
                     << warnings[0].Text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EachWarning,
    ::testing::Values(
        TWarningCase{"HoursAbove23", "EVENT A TYPE TIME 24:30\n ECHO \"a\"\nEND\n", 1,
                     "\"24:30\" has hours above 23 or minutes above 59: it is read as 1 day 30 minutes after midnight"},
        TWarningCase{"MinutesAbove59", "\nEVENT A TYPE TIME 1.10:75\n ECHO \"a\"\nEND\n", 2,
                     "\"10:75\" has hours above 23 or minutes above 59"},
        TWarningCase{"NoColon", "EVENT A TYPE TIME 10\n ECHO \"a\"\nEND\n", 1,
                     "\"10\" has no colon: it is read as 10 minutes after midnight"},
        TWarningCase{"WeekdayOutOfRange", "EVENT A TYPE TIME 7.10:00\n ECHO \"a\"\nEND\n", 1,
                     "weekday of \"7.10:00\" is read as 7, not one of 0 (Sunday) to 6 (Saturday)"},
        TWarningCase{"UnreadableWeekday", "EVENT A TYPE TIME Mo.10:00\n ECHO \"a\"\nEND\n", 1, "is read as 8"},
        TWarningCase{"PartNoNumber", "EVENT A TYPE TIME ab:30\n ECHO \"a\"\nEND\n", 1, "\"ab\" is no number and counts as 0"},
        TWarningCase{"PeriodNoNumber", "EVENT A TYPE EVERY 1h\n ECHO \"a\"\nEND\n", 1,
                     "the period \"1h\": \"1h\" is no number"},
        TWarningCase{"NeverDueWithoutPeriod", "EVENT A TYPE TIME 10:00 02:00\n ECHO \"a\"\nEND\n", 1,
                     "can never become due: with a period of 0 minutes its window to start in is empty (\"02:00\" is "
                     "taken as the separator word"},
        TWarningCase{"NeverDueEvery", "EVENT A TYPE EVERY 00:00\n ECHO \"a\"\nEND\n", 1, "can never become due"},
        TWarningCase{"ComparisonCondition", "EVENT A TYPE EVALUATE TavGetGlobalVar('n') = 2\n ECHO \"a\"\nEND\n", 1,
                     "yields 1 or 0 (the result of =), never the word YES"},
        TWarningCase{"ArithmeticCondition", "EVENT A TYPE EVALUATE TavGetGlobalVar('n') + 2\n ECHO \"a\"\nEND\n", 1,
                     "yields a number, never the word YES"},
        TWarningCase{"ConstantYes", "EVENT A TYPE EVALUATE 'yes'\n ECHO \"a\"\nEND\n", 1,
                     "is a constant that yields YES: the event runs every 5 s"},
        TWarningCase{"ConstantOther", "EVENT A TYPE EVALUATE go\n ECHO \"a\"\nEND\n", 1, "calls no function"},
        TWarningCase{"ConditionCut", "EVENT A TYPE EVALUATE stream('a;b', 'c', 'query exists') \\= ''\n ECHO \"a\"\nEND\n", 1,
                     "the ';' comment rule cut this header: the condition \"stream('a\" is what is left of it"},
        TWarningCase{"ConditionInvalid", "EVENT A TYPE EVALUATE word('NO YES', 2\n ECHO \"a\"\nEND\n", 1,
                     "is no valid REXX expression (a '(' without its ')'): it never yields YES"},
        TWarningCase{"ExecCut", "EVENT A TYPE NONE\n EXEC cp a b; rm a\nEND\n", 2,
                     "cut this EXEC line: only \"EXEC cp a b\" is run; \"; rm a\" is taken as a comment"},
        TWarningCase{"RexxCut", "EVENT A TYPE NONE\n REXX\n\n say 'a'; say 'b'\n XXER\nEND\n", 4,
                     "cut this REXX line to \"say 'a'\"; \"; say 'b'\" is taken as a comment"},
        TWarningCase{"RexxLoopOnTheClock", "EVENT A TYPE NONE\n REXX\n call time 'R'\n do while time('E') < 3\n end\n XXER\nEND\n",
                     4, "DO WHILE with time(): the interpreter reads the clock once for the whole DO clause"},
        TWarningCase{"RunOfUnknownEvent", "EVENT A TYPE NONE\n RUN nobody\nEND\n", 2,
                     "RUN nobody: no event of that name is in this file"},
        TWarningCase{"FlagFolderMissing", "EVENT A TYPE FLAG @/none/go.flg\n ECHO \"a\"\nEND\n", 1,
                     "/none\" of the flag file"},
        TWarningCase{"MaskFolderMissing", "EVENT A TYPE MASK @/none/*.dat\n ECHO \"a\"\nEND\n", 1, "/none\" of the mask"},
        TWarningCase{"ChangeFolderMissing", "EVENT A TYPE CHANGE !@/none/x\n ECHO \"a\"\nEND\n", 1,
                     "/none\" of the watched file"},
        TWarningCase{"FolderIsAFile", "EVENT A TYPE FLAG @/events.tav/go.flg\n ECHO \"a\"\nEND\n", 1,
                     "/events.tav\" of the flag file"},
        TWarningCase{"TwoEventsOfOneName", "EVENT A TYPE NONE\n ECHO \"a\"\nEND\n\nevent a TYPE NONE\n ECHO \"b\"\nEND\n",
                     5, "a second event named A (the first is at line 1)"},
        TWarningCase{"ProgramNotOnPath", "EVENT A TYPE NONE\n EXEC X=1 tavcheck-no-such-program --now\nEND\n", 2,
                     "the program \"tavcheck-no-such-program\" is not found on PATH"},
        TWarningCase{"ProgramPathMissing", "EVENT A TYPE NONE\n EXEC @/bin/tool\nEND\n", 2, "/bin/tool\" is not found"},
        TWarningCase{"StartupWithATrigger", "EVENT STARTUP TYPE EVERY 01:00\n ECHO \"a\"\nEND\n", 1,
                     "STARTUP has the trigger EVERY: it runs at start and also whenever its trigger fires"},
        TWarningCase{"CleanupWithATrigger", "EVENT CLEANUP TYPE FLAG @/x.flg\n ECHO \"a\"\nEND\n", 1,
                     "CLEANUP has the trigger FLAG: it runs at the end"}),
    [](const ::testing::TestParamInfo<TWarningCase>& info) { return std::string(info.param.Name); });

TEST_F(WarningsTest, ComeInLineOrder) {
  const std::vector<TWarning> warnings = WarningsOf(
      "EVENT A TYPE NONE\n RUN x\n EXEC true; b\nEND\n"
      "EVENT A TYPE TIME 25:00\n ECHO \"a\"\nEND\n");
  // The lines below index up to 3, so a shorter list must end the test here.
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0].Line, 2);
  EXPECT_EQ(warnings[1].Line, 3);
  EXPECT_EQ(warnings[2].Line, 5);
  EXPECT_EQ(warnings[3].Line, 5);
}

}  // namespace
