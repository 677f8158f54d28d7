// TARVONEL_METRICS in the real daemon: after a run that succeeds and one that fails, the
// file holds their counts, promtool accepts it, and it is not rewritten while nothing changes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/daemon_fixture.h"

namespace {

const std::string kSemaphoreWatcherStarted = "Hить обpаботки семафоpов запущена.";

// Each sample line "name{labels} value" of the text, by everything before the value.
std::map<std::string, double> Samples(const std::string& text) {
  std::map<std::string, double> samples;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.rfind(' ');
    samples[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return samples;
}

// The local time of day twelve hours from now, "HH:MM": a time event at it is never due
// while the test runs; its window lies ahead today, or passed today (then it is overdue once).
std::string TwelveHoursFromNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t later = now.tv_sec + 12 * 3600;
  tm local{};
  localtime_r(&later, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

// Polls until the metrics file shows both runs ended.
bool WaitForRuns(const DaemonFixture& daemon, const std::string& name) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    struct stat status {};
    if (stat(daemon.Dir.File(name).c_str(), &status) == 0) {
      auto samples = Samples(daemon.Dir.Read(name));
      if (samples["tarvonel_event_runs_total{event=\"GOOD\",group=\"1\"}"] == 1 &&
          samples["tarvonel_event_runs_total{event=\"BAD\",group=\"2\"}"] == 1) {
        return true;
      }
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(Metrics, CountsARunThatSucceedsAndOneThatFailsAndPromtoolAcceptsThem) {
  const bool havePromtool = std::system("command -v promtool > /dev/null 2>&1") == 0;
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT GOOD GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\GOOD\n  EXEC exit 0\nEND\n"
      "EVENT BAD GROUP 2 TYPE SEMAPHORE \\SEM32\\E2E\\BAD\n  EXEC exit 3\nEND\n"
      "EVENT LATER GROUP 3 TYPE TIME " + TwelveHoursFromNow() + "\n  EXEC exit 0\nEND\n");
  testing_support::ChildSetup setup;
  const std::string path = daemon.Dir.File("tarvonel.prom");
  setup.environment = {{"TARVONEL_METRICS", path}};
  daemon.Start({}, "out.txt", setup);
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted)) << daemon.Output();
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\GOOD"}).exitCode, 0);
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\BAD"}).exitCode, 0);
  ASSERT_TRUE(WaitForRuns(daemon, "tarvonel.prom")) << daemon.Dir.Read("tarvonel.prom") << daemon.Output();

  const std::string text = daemon.Dir.Read("tarvonel.prom");
  auto samples = Samples(text);
  const std::string good = "{event=\"GOOD\",group=\"1\"}";
  const std::string bad = "{event=\"BAD\",group=\"2\"}";
  EXPECT_EQ(samples["tarvonel_event_failures_total" + good], 0) << text;
  EXPECT_EQ(samples["tarvonel_event_failures_total" + bad], 1) << text;
  EXPECT_EQ(samples["tarvonel_event_running" + good], 0) << text;
  EXPECT_EQ(samples["tarvonel_event_running" + bad], 0) << text;
  EXPECT_EQ(samples["tarvonel_watchdog_reports_total"], 0) << text;
  // Both are the daemon's readings of the same clock: a run begins after the daemon did.
  const double started = samples["tarvonel_start_time_seconds"];
  EXPECT_GT(started, 0) << text;
  EXPECT_GE(samples["tarvonel_event_last_run_timestamp_seconds" + good], started) << text;
  EXPECT_GE(samples["tarvonel_event_last_run_timestamp_seconds" + bad], started) << text;
  EXPECT_EQ(samples["tarvonel_event_last_success_timestamp_seconds" + good],
            samples["tarvonel_event_last_run_timestamp_seconds" + good])
      << text;
  EXPECT_EQ(text.find("tarvonel_event_last_success_timestamp_seconds" + bad), std::string::npos) << text;
  EXPECT_EQ(samples.count("tarvonel_event_last_duration_seconds" + bad), 1u) << text;
  // The time event has an overdue count, and the semaphore events have none.
  const std::string later = "tarvonel_time_event_overdue_total{event=\"LATER\",group=\"3\"}";
  ASSERT_EQ(samples.count(later), 1u) << text;
  EXPECT_LE(samples[later], 1) << text;
  EXPECT_EQ(samples.count("tarvonel_time_event_overdue_total" + good), 0u) << text;
  EXPECT_EQ(samples["tarvonel_event_runs_total{event=\"LATER\",group=\"3\"}"], 0) << text;
  // Its window opens twelve hours after the test's reading of the clock, less the seconds
  // of the minute that HH:MM leaves out; the daemon started in between.
  const double next = samples["tarvonel_time_event_next_run_timestamp_seconds{event=\"LATER\",group=\"3\"}"];
  EXPECT_NEAR(next - started, 12 * 3600, 180) << text;

  // Nothing changes now: the main loop passes once a second, and none of its passes
  // replaces the file.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced although nothing changed";
  ASSERT_TRUE(daemon.Stop());

  if (!havePromtool) GTEST_SKIP() << "promtool is not installed (Debian's prometheus package): not checked by it";
  const std::string check = "promtool check metrics < '" + path + "' > '" + path + ".check' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << daemon.Dir.Read("tarvonel.prom.check") << text;
}

}  // namespace
