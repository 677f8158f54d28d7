// Triggers from the outside: a flag file, a semaphore posted with tavsem, an EVERY event
// and its last-run record, a TIME event across a restart, and a shut-down that waits for
// a running EXEC.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "tests/e2e/daemon_fixture.h"

namespace {

TEST(Scheduling, FlagFileRunsItsEventAndIsDeletedAfterwards) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT GO GROUP 2 PRIORITY 5 TYPE FLAG go.flg\n  ECHO \"flag seen\"\nEND\n");
  daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки флагов запущена."));
  daemon.Dir.Write("go.flg", "");
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 2 - Событие GO выполнено.", 12000));
  EXPECT_NE(daemon.Output().find("] flag seen"), std::string::npos);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !std::filesystem::exists(daemon.Dir.File("go.flg")); }, 10000));
  EXPECT_TRUE(daemon.Stop());
}

TEST(Scheduling, TavsemPostRunsTheSemaphoreEventAtOnce) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT KICK GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\KICK\n  ECHO \"kicked\"\nEND\n");
  daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  const auto posted = daemon.RunTool("tavsem", {"post", "\\sem32\\e2e\\kick"});
  EXPECT_EQ(posted.exitCode, 0) << posted.output;
  // The semaphore watcher wakes on the post. The muxwait tests show the wake itself and
  // daemon_bench measures how soon it comes; here a generous bound, as load may slow it.
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 1 - Событие KICK выполнено."));
  EXPECT_TRUE(daemon.Stop());
}

TEST(Scheduling, EveryEventRunsAtStartAndRecordsItsRun) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT TICK TYPE EVERY 00:30\n  ECHO \"tick\"\nEND\n");
  daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие TICK выполнено.", 12000));
  ASSERT_TRUE(daemon.Stop());
  const std::string store = daemon.Dir.Read("events.las");
  ASSERT_EQ(store.size(), 4u + 1 + 4 + 4);
  EXPECT_EQ(store.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(store.substr(4, 5), std::string("\x04TICK"));
}

// The second the daemon's clock shows now (time() may still show the one before).
std::time_t Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

std::tm LocalTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

// A local time of day whose daily window is open now: a minute ago, or this minute when a
// minute ago was yesterday or the clock has just been set back. The local clock must not
// pass midnight nor be set back while the daemon starts, so such a moment is waited out.
std::string StartOfAnOpenWindow() {
  std::time_t now = Now();
  for (;;) {
    const std::tm here = LocalTime(now), soon = LocalTime(now + 20);
    if (here.tm_mday == soon.tm_mday && here.tm_gmtoff == soon.tm_gmtoff) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    now = Now();
  }
  const std::tm here = LocalTime(now), before = LocalTime(now - 60);
  const bool earlier =
      before.tm_mday == here.tm_mday && before.tm_hour * 60 + before.tm_min <= here.tm_hour * 60 + here.tm_min;
  const std::tm& start = earlier ? before : here;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", start.tm_hour, start.tm_min);
  return text;
}

TEST(Scheduling, TimeEventDoesNotRunAgainAfterARestart) {
  DaemonFixture daemon;
  // A daily event whose window is open now, so it runs at once.
  daemon.WriteEvents("EVENT DAILY TYPE TIME " + StartOfAnOpenWindow() + "\n  ECHO \"daily\"\nEND\n");
  daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие DAILY выполнено.", 12000));
  ASSERT_TRUE(daemon.Stop());

  daemon.Start({"/saveevents=events.las"}, "second.txt");
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки вpемени запущена.", 10000, "second.txt"));
  // Two passes of the time watcher.
  EXPECT_FALSE(daemon.WaitForOutput("Выполняется событие DAILY", 7000, "second.txt"));
  EXPECT_TRUE(daemon.Stop());
}

TEST(Scheduling, ShutDownWaitsForARunningExec) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT SLOW GROUP 3 TYPE SEMAPHORE \\SEM32\\E2E\\SLOW\n  EXEC sleep 2\nEND\n");
  daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\SLOW"}).exitCode, 0);
  ASSERT_TRUE(daemon.WaitForOutput("Вызываю команду sleep 2"));
  ASSERT_TRUE(daemon.Stop(10000));
  const std::string out = daemon.Output();
  const std::size_t code = out.find(Cp866("Внешний пpоцесс sleep 2 веpнул 0."));
  ASSERT_NE(code, std::string::npos);
  EXPECT_LT(code, out.find(Cp866("Выход.")));
}

}  // namespace
