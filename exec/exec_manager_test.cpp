// Tests of the Exec Manager: its named objects exist only while it runs, a session that
// ends before its waiter is listed is still reported, elements that are no termination
// notice are ignored, and a waiter is never left waiting when the manager stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "exec/exec_manager.h"
#include "exec/exec_program.h"
#include "exec/exec_test_support.h"
#include "os/semaphore.h"
#include "tests/support/process.h"

using namespace os2;

namespace {

const char* const kStopSemName = "\\sem32\\Tarvonel\\exit.manager";

class ExecManagerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(StopSem.Create(kStopSemName, 0, false), NO_ERROR); }
  void TearDown() override {
    StopSem.Post();
    StopExecManager();
  }

  void StartManager() {
    ExternalSessions = true;
    StartExecManager(kStopSemName);
    ASSERT_TRUE(ExecManager);
  }

  // Starts a session that reports to the manager; its id.
  ULONG StartReporting(const char* parameters) {
    const std::string termQueue = ExecManagerQueueName();
    STARTDATA data{};
    data.PgmName = "/bin/sh";
    data.PgmInputs = parameters;
    data.TermQ = termQueue.c_str();
    ULONG id = 0;
    PID pid = 0;
    EXPECT_EQ(DosStartSession(&data, &id, &pid), NO_ERROR);
    return id;
  }

  bool Traced(const std::string& label, const std::string& value) {
    const auto values = Log.Traces(label);
    return std::find(values.begin(), values.end(), value) != values.end();
  }

  TExecTestLog Log;
  TEventSem StopSem;
};

TEST_F(ExecManagerTest, WithoutExternalSessionsNothingIsBuilt) {
  ExternalSessions = false;
  StartExecManager(kStopSemName);
  EXPECT_FALSE(ExecManager);
  EXPECT_EQ(Log.Traces("ExecManager.Status"), std::vector<std::string>{"0"});
  EXPECT_EQ(NamedObjects("\\sem32\\execmanager\\"), std::vector<std::string>{});
  EXPECT_EQ(Log.Count(Log.Message(str_ExecManagerStarted, {})), 0);
}

TEST_F(ExecManagerTest, ObjectsExistWhileTheManagerRuns) {
  StartManager();
  EXPECT_EQ(Log.Traces("ExecManager.Status"), std::vector<std::string>{"0"});
  const std::vector<std::string> expected{"\\sem32\\execmanager\\AllSem", "\\sem32\\execmanager\\Listsem",
                                          "\\sem32\\execmanager\\SAddQueue", "\\sem32\\execmanager\\SQueue"};
  EXPECT_EQ(NamedObjects("\\sem32\\execmanager\\"), expected);
  Debug = false;  // the manager traces whatever Debug says
  DosExitCode = 0;
  ExecuteCommandLine("exit 9");
  EXPECT_EQ(DosExitCode, 9);
  EXPECT_FALSE(Log.Traces("Queue.Status").empty());
  EXPECT_FALSE(Log.Traces("ListSem.Status").empty());
  // The manager opens the waiter's semaphore, posts and closes it; the woken waiter may
  // close its own handle first, so the object goes with the later of the two closes.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return NamedObjects("\\sem32\\WaitExit\\").empty(); }, 10000))
      << "the waiter's semaphore is closed";

  StopSem.Post();
  // The manager wakes on the stop semaphore by itself; the stop that follows only joins it
  // (called at once, it could end the manager first by its own request).
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Traced("SemRc", "1"); }, 10000));
  StopExecManager();
  EXPECT_EQ(NamedObjects("\\sem32\\execmanager\\"), std::vector<std::string>{});
  EXPECT_EQ(Log.Count(Log.Message(str_ExecManagerStarted, {})), 1);
  EXPECT_EQ(Log.Count(Log.Message(str_ExecManagerEnded, {})), 1);
}

TEST_F(ExecManagerTest, SessionThatEndsBeforeItsWaiterIsListedIsReported) {
  StartManager();
  const ULONG id = StartReporting("/cexit 4");
  ASSERT_NE(id, 0u);
  // The manager has handled the notice, found no waiter and released the data.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return Traced("Buf^.SessionID", std::to_string(id)) && Traced("DosFreeMem rc", "0"); }, 10000));
  std::uint16_t code = 0;
  APIRET rc = 0xFFFFFFFFu;
  EXPECT_TRUE(EndsWithin(10000, [&] { rc = WaitSession(&code, id); })) << "the waiter was never woken";
  EXPECT_EQ(rc, NO_ERROR);
  EXPECT_EQ(code, 4);
}

TEST_F(ExecManagerTest, ElementThatIsNoNoticeIsIgnored) {
  StartManager();
  HQUEUE queue = 0;
  PID owner = 0;
  ASSERT_EQ(DosOpenQueue(&owner, &queue, ExecManagerQueueName().c_str()), NO_ERROR);
  static char payload[4] = {1, 0, 2, 0};
  ASSERT_EQ(DosWriteQueue(queue, 7, sizeof(payload), payload, 0), NO_ERROR);
  DosCloseQueue(queue);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Traced("ReqData", "non zero!!!"); }, 10000));
  EXPECT_TRUE(Traced("ReqData", "7"));
  EXPECT_TRUE(Log.Traces("Buf").empty());
  DosExitCode = 0;
  ExecuteCommandLine("exit 2");
  EXPECT_EQ(DosExitCode, 2);
}

TEST_F(ExecManagerTest, WaiterIsWokenWhenTheManagerStops) {
  StartManager();
  const ULONG id = StartReporting("/cexec sleep 2 >/dev/null 2>&1");
  std::uint16_t code = 0;
  APIRET rc = 0xFFFFFFFFu;
  EXPECT_TRUE(EndsWithin(10000, [&] {
    std::thread stopper([&] {
      testing_support::WaitUntil([&] { return Traced("IList^.ProcID", std::to_string(id)); }, 10000);
      StopSem.Post();
    });
    rc = WaitSession(&code, id);
    stopper.join();
  }));
  EXPECT_EQ(rc, NO_ERROR);
  EXPECT_EQ(code, kExitCodeSessionLost);
}

TEST_F(ExecManagerTest, WithoutARunningManagerNoSessionIsStarted) {
  ExternalSessions = true;  // but the manager was never started
  int code = 0;
  EXPECT_TRUE(EndsWithin(10000, [&] {
    ExecuteCommandLine("exit 0");
    code = DosExitCode;
  }));
  EXPECT_EQ(code, kExitCodeNotStarted);
  EXPECT_TRUE(Log.Traces("DosStartSession rc").empty());
}

TEST_F(ExecManagerTest, SessionThatCannotStartIsNotWaitedFor) {
  StartManager();
  TComspec comspec;
  setenv("COMSPEC", "/nonexistent", 1);
  int code = 0;
  EXPECT_TRUE(EndsWithin(10000, [&] {
    ExecuteCommandLine("exit 0");
    code = DosExitCode;
  }));
  EXPECT_EQ(code, kExitCodeNotStarted);
  EXPECT_TRUE(Log.Traces("SemName").empty());
}

}  // namespace
