// The six external functions as REXX code sees them: argument rules, the incorrect-call
// condition, the global variables across procedures and threads, the echo line, the
// identification text and switching the log file.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "rexx/global_vars.h"
#include "rexx/rexx.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_support.h"

namespace {

// Runs a procedure of CR LF lines under the event name TEST.
std::string RunProcedure(const std::string& source, std::int32_t& rc) {
  // The result starts as "stale" so that a run which left it untouched could not pass for one that
  // returned nothing: RunRexx empties it even when the procedure gives no result.
  std::string result = "stale";
  rc = RunRexx("TEST", source.c_str(), "", result, 255, rexx_Event);
  return result;
}

// The store is process-wide and outlives a test, so it is emptied on both sides; otherwise the
// exact Count checks would see entries of an earlier test.
class RexxFunctionsTest : public testing::Test {
 protected:
  void SetUp() override { CreateGlobalVars(); }
  void TearDown() override { DestroyGlobalVars(); }
};

// The two runs share no interpreter state, because RunRexx releases it after each one; the value
// can reach the second run only through GlobalVars.
TEST_F(RexxFunctionsTest, SetThenGetInALaterProcedure) {
  std::int32_t rc = -1;
  EXPECT_EQ(RunProcedure("call TavSetGlobalVar 'Job', 'nightly run'\r\nreturn result\r\n", rc), "OK");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(RunProcedure("return TavGetGlobalVar('Job')\r\n", rc), "nightly run");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(GlobalVars.GetVar("Job"), "nightly run");
}

struct WrongCallCase {
  const char* call;
};
void PrintTo(const WrongCallCase& c, std::ostream* out) { *out << c.call; }

class RexxWrongCallTest : public RexxFunctionsTest, public testing::WithParamInterface<WrongCallCase> {};

// The function refuses the call, the interpreter raises its incorrect-call condition and
// the procedure ends there, before its own change of the variable.
TEST_P(RexxWrongCallTest, RaisesTheIncorrectCallConditionAndChangesNothing) {
  GlobalVars.SetVar("Kept", "before");
  std::int32_t rc = 0;
  // If the refused call did not end the procedure, the valid second call would run and leave
  // 'after' in Kept.
  const std::string source = std::string("call ") + GetParam().call + "\r\ncall TavSetGlobalVar 'Kept', 'after'\r\n";
  EXPECT_EQ(RunProcedure(source, rc), "");
  EXPECT_EQ(rc, -40);
  EXPECT_EQ(GlobalVars.GetVar("Kept"), "before");
  EXPECT_EQ(GlobalVars.Count(), 1u);
}

// TavSetGlobalVar takes exactly two arguments and TavGetGlobalVar exactly one; the cases give 1, 3
// and 0 to the first, 0 and 2 to the second.
INSTANTIATE_TEST_SUITE_P(WrongCounts, RexxWrongCallTest,
                         testing::Values(WrongCallCase{"TavSetGlobalVar 'Kept'"},
                                         WrongCallCase{"TavSetGlobalVar 'Kept', 'x', 'y'"},
                                         WrongCallCase{"TavSetGlobalVar"},
                                         WrongCallCase{"TavGetGlobalVar"},
                                         WrongCallCase{"TavGetGlobalVar 'Kept', 'Kept'"}));

TEST_F(RexxFunctionsTest, NamesDifferingInCaseAreDifferentVariables) {
  std::int32_t rc = -1;
  RunProcedure("call TavSetGlobalVar 'abc', 'lower'\r\ncall TavSetGlobalVar 'ABC', 'upper'\r\n", rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(RunProcedure("return TavGetGlobalVar('abc') TavGetGlobalVar('ABC')\r\n", rc), "lower upper");
  EXPECT_EQ(GlobalVars.Count(), 2u);
}

// No data leaves RESULT dropped after a call; as a function it is error 44, for an
// emptied variable exactly as for one never set.
TEST_F(RexxFunctionsTest, AnEmptiedVariableReadsLikeOneNeverSet) {
  std::int32_t rc = -1;
  RunProcedure("call TavSetGlobalVar 'v', 'something'\r\ncall TavSetGlobalVar 'v', ''\r\n", rc);
  EXPECT_EQ(rc, 0);
  // "v" has an entry with an empty value, "never" has no entry; GetVar returns nothing for both.
  for (const char* name : {"v", "never"}) {
    const std::string call = std::string("call TavGetGlobalVar '") + name + "'\r\nreturn symbol('RESULT')\r\n";
    // SYMBOL answers LIT for a valid name without a value and VAR for one that has a value, so LIT
    // shows that RESULT was dropped.
    EXPECT_EQ(RunProcedure(call, rc), "LIT") << name;
    EXPECT_EQ(rc, 0);
    RunProcedure(std::string("return TavGetGlobalVar('") + name + "')\r\n", rc);
    EXPECT_EQ(rc, -44) << name;
  }
  EXPECT_EQ(GlobalVars.Count(), 1u);
}

TEST_F(RexxFunctionsTest, LongValuesAreStoredAndReturnedWhole) {
  std::int32_t rc = -1;
  RunProcedure("call TavSetGlobalVar 'long', copies('0123456789', 100)\r\n", rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(GlobalVars.GetVar("long"), [] {
    std::string value;
    for (int i = 0; i < 100; ++i) value += "0123456789";
    return value;
  }());
  // The value has 10 * 100 = 1000 characters, more than the 255 a result can carry, so REXX itself
  // measures and compares it: the length, a blank, then 1 from the strict comparison.
  const char* readBack = "v = TavGetGlobalVar('long')\r\nreturn length(v) (v == copies('0123456789', 100))\r\n";
  EXPECT_EQ(RunProcedure(readBack, rc), "1000 1");
  EXPECT_EQ(rc, 0);
}

TEST_F(RexxFunctionsTest, NamesAreCutTo255Characters) {
  std::int32_t rc = -1;
  RunProcedure("call TavSetGlobalVar copies('n', 300), 'value'\r\n", rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(GlobalVars.GetVar(std::string(255, 'n')), "value");
  EXPECT_EQ(RunProcedure("return TavGetGlobalVar(copies('n', 255))\r\n", rc), "value");
}

TEST_F(RexxFunctionsTest, ArgumentsEndAtTheirFirstZeroByteAndOmittedOnesAreEmpty) {
  std::int32_t rc = -1;
  // The first value is five bytes long and is cut before its zero byte, which leaves "ab". In the
  // second call the comma still counts the omitted name as an argument, so the count is two and
  // the call is accepted.
  RunProcedure("call TavSetGlobalVar 'z', 'ab' || '00'x || 'cd'\r\ncall TavSetGlobalVar , 'unnamed'\r\n", rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(GlobalVars.GetVar("z"), "ab");
  EXPECT_EQ(GlobalVars.GetVar(""), "unnamed");
  EXPECT_EQ(GlobalVars.Count(), 2u);
}

// The threads never call RegisterRexxFunctions themselves.
TEST_F(RexxFunctionsTest, AValueSetInOneThreadIsReadInAnother) {
  std::int32_t setRc = -1;
  std::int32_t getRc = -1;
  std::string read;
  std::thread([&] { RunProcedure("call TavSetGlobalVar 'Shared', 'from the first thread'\r\n", setRc); }).join();
  std::thread([&] { read = RunProcedure("return TavGetGlobalVar('Shared')\r\n", getRc); }).join();
  EXPECT_EQ(setRc, 0);
  EXPECT_EQ(getRc, 0);
  EXPECT_EQ(read, "from the first thread");
}

TEST_F(RexxFunctionsTest, SeveralThreadsSetAndReadAtOnce) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so that each thread writes its own element without a lock and
  // no element moves.
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest is
    // captured by reference and outlives them thanks to the joins below.
    threads.emplace_back([&, t] {
      std::int32_t rc = -1;
      const std::string name = "'T" + std::to_string(t) + "'";
      const std::string source = "do i = 1 to 20\r\n  call TavSetGlobalVar " + name + ", i\r\n" +
                                 "  call TavSetGlobalVar 'any', i\r\nend\r\nreturn TavGetGlobalVar(" + name + ")\r\n";
      results[t] = RunProcedure(source, rc);
      if (rc != 0) results[t] = "rc " + std::to_string(rc);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], "20") << t;
  // The last write to 'any' is the final write of one of the threads, and for each of them that is
  // 20, whichever finishes last.
  EXPECT_EQ(GlobalVars.GetVar("any"), "20");
}

TEST_F(RexxFunctionsTest, TavRexxTestReturnsTheIdentificationLine) {
  const std::string text = MessageText(str_ProgramInfo);
  const std::string firstLine = text.substr(0, text.find_first_of("\r\n"));
  // Were this line empty, a call that returned nothing would pass the comparison below.
  ASSERT_FALSE(firstLine.empty());
  std::int32_t rc = -1;
  EXPECT_EQ(RunProcedure("return TavRexxTest()\r\n", rc), firstLine);
  EXPECT_EQ(rc, 0);
  std::string fromThread;
  std::thread([&] { fromThread = RunProcedure("call TavRexxTest\r\nreturn result\r\n", rc); }).join();
  EXPECT_EQ(fromThread, firstLine);
}

// The log line as LogMessage writes it, with the time of the line it is compared with.
std::string EchoLine(std::string_view text, const std::string& written) {
  // BuildLogLine may run a second later than the line was written, so the eight characters from
  // index 2 are taken over from the written line. The time itself is therefore not tested.
  std::string expected = BuildLogLine('+', text);
  if (expected.size() > 10 && written.size() > 10) expected.replace(2, 8, written, 2, 8);
  return expected;
}

// Counts line ends of LF followed by CR. The search resumes two characters on, behind the pair
// just found, so two lines give 2.
int LineEnds(const std::string& text) {
  int count = 0;
  for (std::size_t at = text.find("\n\r"); at != std::string::npos; at = text.find("\n\r", at + 2)) ++count;
  return count;
}

struct EchoCase {
  const char* call;
  std::string text;
};
void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.call; }

class RexxEchoTest : public RexxFunctionsTest, public testing::WithParamInterface<EchoCase> {};

TEST_P(RexxEchoTest, WritesOneEchoLine) {
  std::int32_t rc = -1;
  std::string output;
  {
    TStdoutCapture capture;
    RunProcedure(std::string("call ") + GetParam().call + "\r\nreturn symbol('RESULT')\r\n", rc);
    output = capture.Finish();
  }
  EXPECT_EQ(rc, 0);
  // The output is both the tested value and the source of the time. It is compared whole, so a
  // second line would fail the test.
  EXPECT_EQ(output, EchoLine(GetParam().text, output));
}

// TavEcho accepts no argument as well as two, writes only the first and treats an omitted one as
// empty; 300 characters are cut to 255.
INSTANTIATE_TEST_SUITE_P(Texts, RexxEchoTest,
                         testing::Values(EchoCase{"TavEcho 'written from REXX'", "written from REXX"},
                                         EchoCase{"TavEcho ''", ""}, EchoCase{"TavEcho", ""},
                                         EchoCase{"TavEcho , 'second'", ""},
                                         EchoCase{"TavEcho copies('e', 300)", std::string(255, 'e')}));

TEST_F(RexxFunctionsTest, TavEchoLeavesNoResult) {
  std::int32_t rc = -1;
  TStdoutCapture capture;
  EXPECT_EQ(RunProcedure("call TavEcho 'x'\r\nreturn symbol('RESULT')\r\n", rc), "LIT");
  EXPECT_EQ(rc, 0);
}

// Closing reports first and opening opens first, so both reports are in the file, one
// right after the other, and nothing logged between them is.
TEST_F(RexxFunctionsTest, ClosingAndOpeningTheLogFileFromREXX) {
  testing_support::ScratchDir dir;
  std::string output;
  std::int32_t rc = -1;
  {
    TStdoutCapture capture;
    StartLogFile(dir.File("tav.log"));
    // The first result is saved in closed, because the later calls replace or drop RESULT.
    EXPECT_EQ(RunProcedure("call TavCloseLogFile\r\nclosed = result\r\ncall TavEcho 'while closed'\r\n"
                  "call TavOpenLogFile\r\nreturn closed result\r\n",
                  rc),
              "OK OK");
    LogMessage({"after reopening"}, str_EchoCommand);
    CloseLogFile();
    output = capture.Finish();
  }
  EXPECT_EQ(rc, 0);
  EXPECT_NE(output.find("while closed"), std::string::npos);
  const std::string file = dir.Read("tav.log");
  // The first match is the closing done from REXX; a report from the CloseLogFile call above would
  // come later in the file.
  const std::size_t closed = file.find(MessageText(str_LogFileClosed));
  const std::size_t opened = file.find(MessageText(str_LogFileOpened));
  ASSERT_NE(closed, std::string::npos) << file;
  ASSERT_NE(opened, std::string::npos) << file;
  EXPECT_LT(closed, opened);
  // The span runs from the closing text to the opening text, so the end of the closing line is the
  // one line end in it; a line logged in between would make it 2.
  EXPECT_EQ(LineEnds(file.substr(closed, opened - closed)), 1) << file;
  EXPECT_EQ(file.find("while closed"), std::string::npos);
  EXPECT_NE(file.find("after reopening", opened), std::string::npos);
}

}  // namespace
