// The watchdog: which threads it reports late and when, the reports it reads, its traces,
// and its loop around the exit semaphore.

#include "sched/watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "sched/exit_pause.h"
#include "sched/log_capture_test_support.h"

namespace {

using thread_test::Message;

// The texts of the '!' lines written since offset from of the log.
std::vector<std::string> LateLines(const thread_test::TLogCapture& log, std::size_t from) {
  std::vector<std::string> lines;
  const std::string text = log.Text().substr(from);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\n\r", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const std::size_t bracket = line.find("] ");
    if (!line.empty() && line[0] == '!' && bracket != std::string::npos) lines.push_back(line.substr(bracket + 2));
    at = end + 2;
  }
  return lines;
}

// The part of a trace line that names the field and its value.
std::string Trace(const std::string& label, const std::string& value) { return " " + label + "=" + value + "."; }

struct TWatchStep {
  std::vector<os2::TID> reports;                 // made before the pass
  std::vector<std::pair<int, int>> late;          // expected lines: thread id, passes silent
};

struct TWatchCase {
  const char* name;
  std::int32_t maxIdle;
  std::vector<TWatchStep> steps;
};

void PrintTo(const TWatchCase& watchCase, std::ostream* out) { *out << watchCase.name; }

class WatchdogPasses : public testing::TestWithParam<TWatchCase> {};

TEST_P(WatchdogPasses, ReportsTheLateThreadsOfEachPass) {
  thread_test::TLogCapture log;
  MaxThreadIdleTime = GetParam().maxIdle;
  TTestThread watchdog;
  int pass = 0;
  for (const TWatchStep& step : GetParam().steps) {
    ++pass;
    for (os2::TID id : step.reports) ReportAlive(id);
    const std::size_t before = log.Text().size();
    const bool beeped = watchdog.Pass();
    std::vector<std::string> expected;
    for (const auto& [id, silent] : step.late) expected.push_back(Message(str_TestThreadFoundError, {id, silent}));
    EXPECT_EQ(LateLines(log, before), expected) << "pass " << pass;
    EXPECT_EQ(beeped, !expected.empty()) << "pass " << pass;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchdogPasses,
    testing::Values(
        TWatchCase{"LimitZeroLateAfterOneSilentPassUntilItsNextReport", 0,
                   {{{5}, {}}, {{}, {{5, 1}}}, {{}, {{5, 2}}}, {{5}, {}}, {{}, {{5, 1}}}}},
        TWatchCase{"LateOnlyWhenSilenceExceedsTheLimit", 2, {{{9}, {}}, {{}, {}}, {{}, {}}, {{}, {{9, 3}}}}},
        TWatchCase{"TwoLateThreadsLowestIdFirstOneBeep", 0, {{{200, 3}, {}}, {{}, {{3, 1}, {200, 1}}}}},
        TWatchCase{"IdsZeroAndThreeHundredWatchedAboveIgnored", 0, {{{301, 0, 300, 4000}, {}}, {{}, {{0, 1}, {300, 1}}}}},
        TWatchCase{"NeverReportedNeverLate", 0, {{{}, {}}, {{}, {}}, {{}, {}}}},
        TWatchCase{"ReportingEveryPassNeverLate", 0, {{{4}, {}}, {{4}, {}}, {{4, 4}, {}}}},
        TWatchCase{"OneLateOneOnTime", 0, {{{6, 8}, {}}, {{8}, {{6, 1}}}, {{6}, {{8, 1}}}}}),
    [](const testing::TestParamInfo<TWatchCase>& info) { return std::string(info.param.name); });

TEST(Watchdog, ReportsQueuedBeforeTheFirstPassAreAllStampedOne) {
  thread_test::TLogCapture log;
  TTestThread watchdog;
  for (os2::TID id : {2u, 3u, 2u, 17u}) ReportAlive(id);
  watchdog.Pass();
  EXPECT_EQ(watchdog.Tick, 1);
  EXPECT_EQ(watchdog.LastSeen[2], 1);
  EXPECT_EQ(watchdog.LastSeen[3], 1);
  EXPECT_EQ(watchdog.LastSeen[17], 1);
  EXPECT_EQ(watchdog.LastSeen[4], 0);
  ReportAlive(3);
  watchdog.Pass();
  EXPECT_EQ(watchdog.LastSeen[3], 2);
  EXPECT_EQ(watchdog.LastSeen[2], 1);
}

TEST(Watchdog, OwnsTheQueueAndItsSemaphoreByName) {
  thread_test::TLogCapture log;
  {
    TTestThread watchdog;
    EXPECT_NE(TestQueue, nullptr);
    TQueue byName;
    EXPECT_EQ(byName.Open("\\queues\\Tarvonel\\Test"), os2::NO_ERROR);
    TEventSem mySem;
    EXPECT_EQ(mySem.Open("\\sem32\\tarvonel\\mysem"), os2::NO_ERROR);
  }
  EXPECT_EQ(TestQueue, nullptr);
  ReportAlive(5);  // no watchdog: nothing happens
  TQueue gone;
  EXPECT_NE(gone.Open("\\queues\\Tarvonel\\Test"), os2::NO_ERROR);
}

TEST(Watchdog, DebugTracesTheReportsAndTheReads) {
  thread_test::TLogCapture log;
  Debug = true;
  TTestThread watchdog;
  ReportAlive(12);
  EXPECT_EQ(log.Count(Trace("TestQueue.Status", "0")), 2u);  // the queue's creation and the report
  watchdog.Pass();
  EXPECT_EQ(log.Count(Trace("ThreadID", "12")), 1u);
  EXPECT_EQ(log.Count(Trace("Count", "4")), 1u);
  EXPECT_EQ(log.Count(Trace("TestQueue.Status", "0")), 3u);
  EXPECT_EQ(log.Count(Trace("TestQueue.Status", std::to_string(os2::ERROR_QUE_EMPTY))), 1u);
}

// The address of a trace line is the place that traced, so the queue's creation, a
// report and a read can be told apart although they share their label.
TEST(Watchdog, EachTraceShowsTheAddressOfItsOwnSite) {
  thread_test::TLogCapture log;
  Debug = true;
  TTestThread watchdog;
  ReportAlive(12);
  watchdog.Pass();
  std::vector<std::string> sites;
  const std::string text = log.Text();
  const std::string label = " TestQueue.Status=";
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    const std::size_t addr = text.rfind("Addr=", at);
    sites.push_back(text.substr(addr, at - addr));
  }
  ASSERT_EQ(sites.size(), 4u);  // creation, report, the read of 12, the read of the empty queue
  EXPECT_NE(sites[0], sites[1]);
  EXPECT_NE(sites[1], sites[2]);
  EXPECT_NE(sites[0], sites[2]);
}

TEST(Watchdog, RunsUntilTheExitSemaphoreIsPosted) {
  thread_test::TLogCapture log;
  TEventSem exitSem;
  ASSERT_EQ(exitSem.Create(kDaemonExitSemName, 0, false), os2::NO_ERROR);
  TTestThread watchdog;
  ASSERT_EQ(watchdog.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(log.WaitFor(Message(str_TestThreadStarted)));
  exitSem.Post();
  ASSERT_TRUE(thread_test::EndsWithin(watchdog, 5000));
  EXPECT_LT(log.Find(Message(str_TestThreadStarted)), log.Find(Message(str_TestThreadEnded)));
}

// Without an exit semaphore every wait fails at once; the watchdog must still make only
// one pass a second, and end once the semaphore appears and is posted.
TEST(Watchdog, AFailingWaitDoesNotSpin) {
  thread_test::TLogCapture log;
  MaxThreadIdleTime = 0;
  TTestThread watchdog;
  ReportAlive(7);
  ASSERT_EQ(watchdog.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(log.WaitFor(Message(str_TestThreadStarted)));
  os2::DosSleep(300);
  EXPECT_LE(log.Count(Message(str_TestThreadFoundError, {7, 1})), 1u);
  EXPECT_EQ(log.Count(Message(str_TestThreadFoundError, {7, 3})), 0u);
  TEventSem exitSem;
  ASSERT_EQ(exitSem.Create(kDaemonExitSemName, 0, false), os2::NO_ERROR);
  exitSem.Post();
  EXPECT_TRUE(thread_test::EndsWithin(watchdog, 5000));
}

}  // namespace
