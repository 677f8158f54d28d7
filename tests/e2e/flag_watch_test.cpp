// How the daemon learns of flag files, from the outside: TARVONEL_WATCH chooses inotify
// (the default) or the pass every 5 s alone, and any other value stops it at start. With
// the folders watched, no file event runs more often than the pass every 5 s would run
// it because of its own changes, of changes that are not its trigger, or of a file's
// creation before its writer is done.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;
using Clock = std::chrono::steady_clock;

// How often text stands in the output.
std::size_t Occurrences(const std::string& output, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++count;
  return count;
}

// The most runs that passes every 5 s give over a time, and one run more for the news
// that came first.
std::size_t PassesIn(Clock::duration elapsed) {
  return 2 + static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() / 5);
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Whether one of the process's descriptors is an inotify instance.
bool HoldsInotify(pid_t pid) {
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
    if (std::filesystem::read_symlink(entry.path(), failed).string() == "anon_inode:inotify") return true;
  }
  return false;
}

TEST(FlagWatch, AnUnknownWatchModeStopsTheDaemonAtStart) {
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing\n");
  const auto result = testing_support::RunProgram(testing_support::BinaryPath("tarvonel"), {}, daemon.Dir.Path(), 10000,
                                                   ChildSetup{{}, {}, {{"TARVONEL_WATCH", "fanotify"}}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "tarvonel: TARVONEL_WATCH=\"fanotify\" is not known; use inotify or poll\n");
}

struct TMode {
  const char* name;
  const char* value;  // null: unset
  bool inotify;
};

void PrintTo(const TMode& mode, std::ostream* out) { *out << mode.name; }

class FlagWatchModes : public testing::TestWithParam<TMode> {};

// Either way the flag is taken; only the inotify mode holds an inotify instance.
TEST_P(FlagWatchModes, TakeTheFlag) {
  DaemonFixture daemon;
  ASSERT_EQ(mkdir(daemon.Dir.File("in").c_str(), 0700), 0);
  daemon.WriteEvents("EVENT GO GROUP 2 TYPE FLAG in/go.flg\n  ECHO \"flag seen\"\nEND\n");
  ChildSetup setup;
  if (GetParam().value != nullptr) setup.environment.emplace_back("TARVONEL_WATCH", GetParam().value);
  auto& process = daemon.Start({"/saveevents=events.las"}, "out.txt", setup);
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки флагов запущена."));
  EXPECT_EQ(HoldsInotify(process.Pid()), GetParam().inotify);

  daemon.Dir.Write("in/go.flg", "");
  EXPECT_TRUE(daemon.WaitForOutput("flag seen", 20000));
  EXPECT_TRUE(testing_support::WaitUntil([&] { return access(daemon.Dir.File("in/go.flg").c_str(), F_OK) != 0; }, 20000));
  ASSERT_TRUE(daemon.Stop());
  daemon.ExpectEndsInOrder(process);
}

INSTANTIATE_TEST_SUITE_P(Table, FlagWatchModes,
                         testing::Values(TMode{"Unset", nullptr, true}, TMode{"Inotify", "inotify", true},
                                         TMode{"Poll", "poll", false}),
                         [](const testing::TestParamInfo<TMode>& info) { return std::string(info.param.name); });

// A CHANGE event whose command appends to its own file, touched once from outside: its
// own writes make it due again only for the next pass, as without the watch.
TEST(FlagWatch, AChangeEventThatWritesItsOwnFileRunsOncePerPass) {
  DaemonFixture daemon;
  daemon.Dir.Write("w.txt", "x\n");
  daemon.WriteEvents("EVENT SELF GROUP 1 TYPE CHANGE w.txt\n  EXEC echo more >> w.txt\nEND\n");
  auto& process = daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки флагов запущена."));
  const Clock::time_point start = Clock::now();
  const timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, daemon.Dir.File("w.txt").c_str(), times, 0), 0);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Occurrences(daemon.Dir.Read("w.txt"), "more") >= 1; }, 20000));
  Sleep(6000);
  ASSERT_TRUE(daemon.Stop());
  const Clock::duration elapsed = Clock::now() - start;
  daemon.ExpectEndsInOrder(process);
  EXPECT_LE(Occurrences(daemon.Dir.Read("w.txt"), "more"), PassesIn(elapsed));
}

// A MASK event whose match stays after its run while files in its folder, the match
// among them, are written over and over: it runs at every pass, not at every write.
TEST(FlagWatch, AMaskWhoseMatchStaysRunsOncePerPassWhateverIsWritten) {
  DaemonFixture daemon;
  ASSERT_EQ(mkdir(daemon.Dir.File("in").c_str(), 0700), 0);
  daemon.Dir.Write("in/a.dat", "1\n");
  daemon.WriteEvents("EVENT M GROUP 1 TYPE MASK in/*.dat\n  ECHO \"mask-ran\"\nEND\n");
  const Clock::time_point start = Clock::now();
  auto& process = daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(daemon.WaitForOutput("mask-ran", 20000));
  for (int i = 0; i < 200; ++i) {
    daemon.Dir.Write("in/other.txt", std::to_string(i));
    const int fd = open(daemon.Dir.File("in/a.dat").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "2\n", 2), 2);
    close(fd);
    Sleep(25);
  }
  ASSERT_TRUE(daemon.Stop());
  const Clock::duration elapsed = Clock::now() - start;
  daemon.ExpectEndsInOrder(process);
  EXPECT_LE(Occurrences(daemon.Output(), "mask-ran"), PassesIn(elapsed));
}

// A file that did not exist is created and written, in three ways: one run after the
// close, and one more only when a pass falls between the creation and the close. A MASK
// event whose match stays marks every pass in the output.
TEST(FlagWatch, ANewFileRunsItsChangeEventOnceForItsWriterUnlessAPassFallsInBetween) {
  DaemonFixture daemon;
  ASSERT_EQ(mkdir(daemon.Dir.File("ticks").c_str(), 0700), 0);
  daemon.Dir.Write("ticks/t.tck", "");
  const std::function<void(const std::string&)> writers[] = {
      [&](const std::string& name) {
        const auto result =
            testing_support::RunProgram("/bin/sh", {"-c", "echo x > " + name}, daemon.Dir.Path(), 20000);
        EXPECT_EQ(result.exitCode, 0);
      },
      [&](const std::string& name) { daemon.Dir.Write(name, "x\n"); },
      [&](const std::string& name) {
        const int fd = open(daemon.Dir.File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "x\n", 2), 2);
        Sleep(1000);
        ASSERT_EQ(write(fd, "y\n", 2), 2);
        close(fd);
      }};
  std::string events = "EVENT TICK GROUP 3 TYPE MASK ticks/*.tck\n  ECHO \"pass-mark\"\nEND\n";
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    events += "EVENT CHM" + n + " GROUP 2 TYPE CHANGE later" + n + ".txt\n  ECHO \"changed-" + n + "\"\nEND\n";
  }
  daemon.WriteEvents(events);
  const Clock::time_point start = Clock::now();
  auto& process = daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(daemon.WaitForOutput("pass-mark", 20000));
  const auto marks = [&] { return Occurrences(daemon.Output(), "pass-mark"); };
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    const std::size_t marksBefore = marks();
    writers[i - 1]("later" + n + ".txt");
    EXPECT_TRUE(daemon.WaitForOutput("changed-" + n, 20000));
    const std::size_t passesBetween = marks() - marksBefore;
    // The next pass finds nothing new.
    const std::size_t marksAfter = marks();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return marks() > marksAfter; }, 20000));
    EXPECT_LE(Occurrences(daemon.Output(), "changed-" + n), 1 + passesBetween) << "writer " << n;
  }
  ASSERT_TRUE(daemon.Stop());
  const Clock::duration elapsed = Clock::now() - start;
  daemon.ExpectEndsInOrder(process);
  EXPECT_LE(marks(), PassesIn(elapsed));
}

}  // namespace
