// tavsem end to end: the built program against semaphores that this test process holds
// (it runs in the test's own namespace, which the child inherits).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/os2.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

namespace {

// Runs the built tavsem as a child process against an event and a mutex semaphore that the test
// process keeps open, then compares exit code and captured output, standard error included. SetUp
// creates both under fixed names, and the child finds them by name in the inherited namespace.
// Because the test's handles stay open between runs, post counts and ownership carry over from one
// child to the next. Tests change or read that state through the same handles.
class Tavsem : public testing::Test {
 protected:
  void SetUp() override {
    // The event starts reset and the mutex unowned, which the expected counts build on. A failed
    // ASSERT here makes gtest skip the test body.
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\TAVSEM\\GO", &Event, 0, 0), NO_ERROR);
    ASSERT_EQ(DosCreateMutexSem("\\SEM32\\TAVSEM\\LOCK", &Mutex, 0, 0), NO_ERROR);
  }
  void TearDown() override {
    // Gives up both names, so that the next test's SetUp can create them afresh.
    DosCloseEventSem(Event);
    DosCloseMutexSem(Mutex);
  }
  RunResult Run(const std::vector<std::string>& args) {
    return RunProgram(testing_support::BinaryPath("tavsem"), args, Dir.Path());
  }
  HEV Event = 0;
  HMTX Mutex = 0;
  ScratchDir Dir;
};

TEST_F(Tavsem, StepsOnAnEventGiveTheirCodes) {
  // The order matters, as each step starts from the state the earlier ones left: two posts make
  // the count 2, the waits leave it at 2, and the reset brings it back to 0. Each row needs at
  // least two arguments because the failure messages read args[1].
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string output;
  } steps[] = {
      {{"query", "\\SEM32\\TAVSEM\\GO"}, 0, "0\n"},
      // A time-out is told apart from a refusal.
      {{"wait", "\\SEM32\\TAVSEM\\GO", "0"}, 3, "tavsem: \\SEM32\\TAVSEM\\GO: error 640 (ERROR_TIMEOUT)\n"},
      {{"wait", "\\SEM32\\TAVSEM\\GO", "30"}, 3, "tavsem: \\SEM32\\TAVSEM\\GO: error 640 (ERROR_TIMEOUT)\n"},
      // The event is as the script wanted it: no error.
      {{"reset", "\\sem32\\tavsem\\go"}, 0, ""},
      {{"post", "\\sem32\\tavsem\\go"}, 0, ""},
      {{"post", "\\SEM32\\TAVSEM\\GO"}, 0, ""},
      {{"query", "\\SEM32\\TAVSEM\\GO"}, 0, "2\n"},
      {{"wait", "\\SEM32\\TAVSEM\\GO"}, 0, ""},
      {{"wait", "\\SEM32\\TAVSEM\\GO", "10"}, 0, ""},
      {{"reset", "\\SEM32\\TAVSEM\\GO"}, 0, ""},
      {{"query", "\\SEM32\\TAVSEM\\GO"}, 0, "0\n"},
      {{"reset", "\\SEM32\\TAVSEM\\NONE"}, 1, "tavsem: \\SEM32\\TAVSEM\\NONE: error 187 (ERROR_SEM_NOT_FOUND)\n"},
      {{"wait", "\\SEM32\\TAVSEM\\NONE", "0"}, 1, "tavsem: \\SEM32\\TAVSEM\\NONE: error 187 (ERROR_SEM_NOT_FOUND)\n"},
      {{"post", "\\SEM32\\TAVSEM\\NONE"}, 1, "tavsem: \\SEM32\\TAVSEM\\NONE: error 187 (ERROR_SEM_NOT_FOUND)\n"},
      {{"post", "\\SEM32\\TAVSEM\\LOCK"}, 1, "tavsem: \\SEM32\\TAVSEM\\LOCK: error 292 (ERROR_WRONG_TYPE)\n"},
      {{"post", "\\QUEUES\\X"}, 1, "tavsem: \\QUEUES\\X: error 123 (ERROR_INVALID_NAME)\n"},
  };
  for (const auto& step : steps) {
    const RunResult result = Run(step.args);
    EXPECT_EQ(result.exitCode, step.exitCode) << step.args[0] << " " << step.args[1];
    EXPECT_EQ(result.output, step.output) << step.args[0] << " " << step.args[1];
  }
  // The program's posts reached this process's semaphore.
  ULONG count = 99;
  // The query must overwrite the 99; 0 is what the last successful reset in the table left.
  EXPECT_EQ(DosQueryEventSem(Event, &count), NO_ERROR);
  EXPECT_EQ(count, 0u);
}

TEST_F(Tavsem, WaitEndsWhenAnotherProcessPosts) {
  // Started without waiting for its end, unlike Run, so that the test can post in the meantime.
  testing_support::ChildProcess waiter(testing_support::BinaryPath("tavsem"), {"wait", "\\SEM32\\TAVSEM\\GO"}, Dir.Path(),
                                       Dir.File("wait.out"));
  // Still running after 100 ms shows that a wait without a limit blocks on the reset event.
  EXPECT_FALSE(waiter.WaitExit(100));
  ASSERT_EQ(DosPostEventSem(Event), NO_ERROR);
  ASSERT_TRUE(waiter.WaitExit(10000));
  EXPECT_EQ(waiter.ExitCode(), 0);
}

TEST_F(Tavsem, ListShowsEveryNamedObject) {
  ASSERT_EQ(DosPostEventSem(Event), NO_ERROR);
  ASSERT_EQ(DosRequestMutexSem(Mutex, 0), NO_ERROR);
  HEV second = 0;
  ASSERT_EQ(DosOpenEventSem("\\SEM32\\TAVSEM\\GO", &second), NO_ERROR);
  // By now the event has one post and two handles, and the mutex has been requested once by this
  // process. The lines are searched for, not compared with the whole output, so other named
  // objects do not disturb the test.
  const RunResult result = Run({"list"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("event\t\\SEM32\\TAVSEM\\GO\tposted 1\thandles 2\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("mutex\t\\SEM32\\TAVSEM\\LOCK\towned 1 by " + std::to_string(DosCurrentProcessId()) +
                               "\thandles 1\n"),
            std::string::npos)
      << result.output;
  DosCloseEventSem(second);
  DosReleaseMutexSem(Mutex);
}

TEST_F(Tavsem, ListOfANamespaceThatCannotBeUsedIsRefused) {
  // A namespace directory that others may enter is not safely this user's own.
  const std::string ns = testing_support::TestNamespace() + "-open";
  // Must be the very path the child derives from TARVONEL_NAMESPACE and its effective user id, or
  // the child would look at another directory.
  const std::string directory = "/dev/shm/tarvonel." + ns + "-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  // chmod sets the mode exactly, whereas the mode given to mkdir is narrowed by the umask.
  ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
  const RunResult result = RunProgram(testing_support::BinaryPath("tavsem"), {"list"}, Dir.Path(), 10000,
                                      testing_support::ChildSetup{{}, {}, {{"TARVONEL_NAMESPACE", ns}}});
  rmdir(directory.c_str());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("tavsem: list: error 5 (ERROR_ACCESS_DENIED)\n"), std::string::npos) << result.output;
}

TEST_F(Tavsem, BadCommandLinesShowTheUsage) {
  // 4294967296 is one above the largest ULONG: its ten digits pass the length check and the value
  // check turns it down.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"post"}, {"signal", "\\SEM32\\TAVSEM\\GO"}, {"wait", "\\SEM32\\TAVSEM\\GO", "soon"},
      {"wait", "\\SEM32\\TAVSEM\\GO", "4294967296"}, {"post", "\\SEM32\\TAVSEM\\GO", "extra"}, {"list", "all"},
  };
  for (const auto& args : cases) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(result.output.find("usage: tavsem"), std::string::npos);
  }
  // The usage goes to standard error only.
  const RunResult quiet = RunProgram("/bin/sh", {"-c", "\"$0\" post 2>/dev/null", testing_support::BinaryPath("tavsem")},
                                     Dir.Path());
  EXPECT_EQ(quiet.exitCode, 2);
  EXPECT_EQ(quiet.output, "");
  ULONG count = 99;
  DosQueryEventSem(Event, &count);
  // Still 0: a rejected command line ends before the event is opened, even when it names a real
  // one.
  EXPECT_EQ(count, 0u);
}

}  // namespace
