// Host commands of procedures and conditions: the command processor runs them, so rc is
// the exit status and shell syntax (redirection, pipes) works; COMSPEC names the
// processor; a status other than 0 raises ERROR; a processor that cannot start is
// reported and gives the shell's code for a command it cannot run.

#include "rexx/host_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <thread>

#include "log/format.h"
#include "log/messages.h"
#include "os/command_processor.h"
#include "rexx/rexx.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace {

// COMSPEC unset for the test, as it was afterwards.
class HostCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = getenv("COMSPEC")) Saved = value;
    unsetenv("COMSPEC");
  }
  void TearDown() override {
    if (Saved) setenv("COMSPEC", Saved->c_str(), 1);
    else unsetenv("COMSPEC");
  }

  // The result of the procedure; rc holds what RunRexx returned.
  std::string Run(const std::string& source) {
    std::string result = "stale";
    Returned = RunRexx("HOST", source.c_str(), "", result, 255, rexx_Event);
    return result;
  }

  testing_support::ScratchDir Dir;
  std::int32_t Returned = -1;
  std::optional<std::string> Saved;
};

struct StatusCase {
  const char* command;
  const char* rc;
};
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.command; }

class HostCommandStatus : public HostCommands, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HostCommandStatus, IsTheExitStatusOfTheCommandLine) {
  EXPECT_EQ(Run(std::string("'") + GetParam().command + "'\r\nreturn rc\r\n"), GetParam().rc);
  EXPECT_EQ(Returned, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostCommandStatus,
                         ::testing::Values(StatusCase{"exit 3", "3"}, StatusCase{"true", "0"},
                                           StatusCase{"exit 0", "0"}, StatusCase{"exit 300", "44"},
                                           StatusCase{"kill -KILL $$", "137"},
                                           StatusCase{"echo x | grep -q x", "0"},
                                           StatusCase{"echo x | grep -q y", "1"},
                                           StatusCase{"no-such-program-anywhere 2>/dev/null", "127"}));

TEST_F(HostCommands, RedirectAndPipeThroughTheShell) {
  const std::string made = Dir.File("made");
  const std::string piped = Dir.File("piped");
  const std::string source = "'echo hi > " + made + "'\r\n" + "a = rc\r\n" + "'printf abc | tr a-c x-z >" + piped +
                             "'\r\n" + "return a rc\r\n";
  EXPECT_EQ(Run(source), "0 0");
  EXPECT_EQ(Dir.Read("made"), "hi\n");
  EXPECT_EQ(Dir.Read("piped"), "xyz");
}

TEST_F(HostCommands, AnExplicitAddressCmdRunsThroughTheShellToo) {
  EXPECT_EQ(Run("address cmd 'exit 6'\r\nreturn rc\r\n"), "6");
}

TEST_F(HostCommands, ComspecNamesTheCommandProcessor) {
  Dir.Write("processor", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 5\n");
  chmod(Dir.File("processor").c_str(), 0700);
  setenv("COMSPEC", Dir.File("processor").c_str(), 1);
  EXPECT_EQ(Run("'echo  a  b'\r\nreturn rc\r\n"), "5");
  EXPECT_EQ(Dir.Read("args"), "-c\necho  a  b\n");
}

TEST_F(HostCommands, AStatusOtherThanZeroRaisesError) {
  const char* source = "signal on error\r\n'exit 0'\r\n'exit 4'\r\nreturn 'not raised'\r\n"
                       "error: return condition('C') rc sigl\r\n";
  EXPECT_EQ(Run(source), "ERROR 4 3");
}

TEST_F(HostCommands, AProcessorThatCannotStartIsReportedAndRaisesError) {
  testing_support::TLogFileCapture log;
  setenv("COMSPEC", "/nonexistent/processor", 1);
  const char* source = "signal on error\r\n'exit 0'\r\nreturn 'not raised'\r\nerror: return condition('C') rc\r\n";
  EXPECT_EQ(Run(source), "ERROR " + std::to_string(kExitCodeNotStarted));
  const std::string reported = ToCp866("запуска программы /nonexistent/processor (код ");
  EXPECT_NE(log.Text().find(reported), std::string::npos) << log.Text();
}

// Each run starts on a fresh interpreter state, so each must find the handler again; and
// each thread has a state of its own.
TEST_F(HostCommands, EveryRunOfEveryThreadReachesTheShell) {
  for (int run = 0; run < 3; ++run) EXPECT_EQ(Run("'exit 3'\r\nreturn rc\r\n"), "3") << run;
  std::string inThread;
  std::thread([&] { inThread = Run("'exit 9'\r\nreturn rc\r\n"); }).join();
  EXPECT_EQ(inThread, "9");
}

TEST_F(HostCommands, AConditionRunsItsCommandsThroughTheShell) {
  std::string result;
  EXPECT_EQ(EvaluateRexx("COND", "Shell()\r\nShell: 'exit 2'\r\nreturn word('NO MAYBE YES', rc + 1)", "", result, 255), 0);
  EXPECT_EQ(result, "YES");
}

}  // namespace
