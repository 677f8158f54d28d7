// End to end with the real daemon, in both modes: the stop signal that comes while an
// EXEC runs in a group thread waits for the program, whose code is still reported, and
// only then does the daemon (and its Exec Manager) end.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "log/format.h"
#include "log/messages.h"
#include "os/semaphore.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const char* const kTrigger = "\\SEM32\\EXECTEST\\SLOW";
const char* const kCommandLine = "sleep 1 && exit 4";  // a ";" would begin a comment

std::string Message(str_Type id, std::vector<TArg> args) { return FormatText(MessageText(id), args); }

struct ModeCase {
  const char* name;
  std::vector<std::string> options;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ExecDaemonTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ExecDaemonTest, ShutDownWaitsForTheRunningExec) {
  testing_support::ScratchDir dir;
  dir.Write("events.tav", std::string("EVENT SLOW GROUP 3 TYPE SEMAPHORE ") + kTrigger + "\n  EXEC " + kCommandLine +
                              "\nEND\n");
  testing_support::ChildProcess daemon(testing_support::BinaryPath("tarvonel"), GetParam().options, dir.Path(),
                                       dir.File("out.txt"));
  const auto output = [&] { return dir.Read("out.txt"); };
  const auto shows = [&](const std::string& text) { return output().find(text) != std::string::npos; };

  TEventSem trigger;
  ASSERT_TRUE(testing_support::WaitUntil([&] { return trigger.Open(kTrigger) == os2::NO_ERROR; }, 10000));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return shows(MessageText(str_SemaThreadStarted)); }, 10000));
  ASSERT_EQ(trigger.Post(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return shows(Message(str_ExecutingCommand, {kCommandLine})); }, 10000));

  TEventSem stop;
  ASSERT_EQ(stop.Open("\\sem32\\Tarvonel\\External.Exit"), os2::NO_ERROR);
  ASSERT_EQ(stop.Post(), os2::NO_ERROR);
  ASSERT_TRUE(daemon.WaitExit(10000));
  EXPECT_EQ(daemon.ExitCode(), 0);

  const std::string out = output();
  const std::size_t code = out.find(Message(str_DosExitCode, {kCommandLine, 4}));
  ASSERT_NE(code, std::string::npos) << out;
  EXPECT_LT(code, out.find(MessageText(str_Exit)));
  if (GetParam().name == std::string("session")) {
    EXPECT_LT(code, out.find(MessageText(str_ExecManagerEnded)));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ExecDaemonTest,
                         testing::Values(ModeCase{"child", {}}, ModeCase{"session", {"/externalsessions=1"}}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
