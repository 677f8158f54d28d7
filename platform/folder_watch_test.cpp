// The folder watch: which changes end its wait, which do not (above all what the flag
// watcher's own pass does to the files), the exit semaphore, bursts, folders that appear
// or are replaced after the start, an overflow of the kernel's queue, and the inotify
// limits reached.

#include "platform/folder_watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "platform/folder_watch_test_support.h"
#include "platform/os2.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ScratchDir;

namespace {

// Far longer than any change takes to arrive; a wait that runs out means none came.
constexpr ULONG kLongWait = 30000;
// Long enough for a change that would come to have come.
constexpr ULONG kQuietWait = 300;

class FolderWatchTest : public testing::Test {
 protected:
  FolderWatchTest() {
    DosCreateEventSem(nullptr, &Exit, 0, 0);
    mkdir(Folder().c_str(), 0700);
  }
  ~FolderWatchTest() override { DosCloseEventSem(Exit); }

  std::string Folder() const { return Dir.File("in"); }
  std::string In(const std::string& name) const { return Folder() + "/" + name; }

  // The code of one wait, and whether a change ended it.
  APIRET WaitOnce(TFolderWatch& watch, ULONG timeout, bool* changed) { return watch.Wait(Exit, timeout, changed); }
  void ExpectChange(TFolderWatch& watch) {
    bool changed = false;
    ASSERT_EQ(WaitOnce(watch, kLongWait, &changed), NO_ERROR);
    EXPECT_TRUE(changed);
  }
  void ExpectQuiet(TFolderWatch& watch) {
    bool changed = true;
    EXPECT_EQ(WaitOnce(watch, kQuietWait, &changed), ERROR_TIMEOUT);
    EXPECT_FALSE(changed);
  }

  ScratchDir Dir;
  HEV Exit = 0;
};

void WriteFile(const std::string& path, const std::string& text = "x") {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

struct TChange {
  const char* name;
  std::function<void(const std::string& folder, const std::string& outside)> make;
};

void PrintTo(const TChange& change, std::ostream* out) { *out << change.name; }

class FolderChanges : public FolderWatchTest, public testing::WithParamInterface<TChange> {};

// The folder holds "old" before the watch starts; "outside" lies next to it.
TEST_P(FolderChanges, EndTheWait) {
  WriteFile(In("old"));
  const std::string outside = Dir.File("outside");
  WriteFile(outside);
  TFolderWatch watch;
  ASSERT_EQ(watch.Status(), NO_ERROR);
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str()), NO_ERROR);
  GetParam().make(Folder(), outside);
  ExpectChange(watch);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderChanges,
    testing::Values(
        TChange{"Created", [](const std::string& f, const std::string&) { close(open((f + "/new").c_str(), O_CREAT | O_RDONLY, 0600)); }},
        TChange{"Deleted", [](const std::string& f, const std::string&) { unlink((f + "/old").c_str()); }},
        TChange{"ClosedAfterWriting",
                [](const std::string& f, const std::string&) {
                  const int fd = open((f + "/old").c_str(), O_WRONLY);
                  close(fd);
                }},
        TChange{"MovedIn", [](const std::string& f, const std::string& outside) { rename(outside.c_str(), (f + "/in").c_str()); }},
        TChange{"MovedOut", [](const std::string& f, const std::string& outside) { rename((f + "/old").c_str(), (outside + ".moved").c_str()); }},
        TChange{"TimeStamps",
                [](const std::string& f, const std::string&) {
                  const timespec times[2] = {{1000, 0}, {2000, 0}};
                  utimensat(AT_FDCWD, (f + "/old").c_str(), times, 0);
                }},
        TChange{"Attributes", [](const std::string& f, const std::string&) { chmod((f + "/old").c_str(), 0400); }},
        TChange{"FolderRemoved",
                [](const std::string& f, const std::string&) {
                  unlink((f + "/old").c_str());
                  rmdir(f.c_str());
                }}),
    [](const testing::TestParamInfo<TChange>& info) { return std::string(info.param.name); });

// What the flag watcher's pass does itself (the presence test of a flag, a mask's
// search, a change event's stamp), and what a log held open does, must not wake it:
// each of them would start the next pass at once, for ever.
TEST_F(FolderWatchTest, ThePassItselfAndWritesToAnOpenFileDoNotEndTheWait) {
  WriteFile(In("go.flg"));
  WriteFile(In("a.dat"));
  const int log = open(In("log.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(log, 0);
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str()), NO_ERROR);

  HFILE file = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen(In("go.flg").c_str(), &file, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr),
            NO_ERROR);
  DosClose(file);
  HDIR search = HDIR_CREATE;
  FILEFINDBUF3 found{};
  ULONG count = 1;
  ASSERT_EQ(DosFindFirst(In("*.dat").c_str(), &search, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED, &found,
                         sizeof found, &count, FIL_STANDARD),
            NO_ERROR);
  DosFindClose(search);
  ASSERT_EQ(DosOpen(In("a.dat").c_str(), &file, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr),
            NO_ERROR);
  FILESTATUS3 stamp{};
  EXPECT_EQ(DosQueryFileInfo(file, FIL_STANDARD, &stamp, sizeof stamp), NO_ERROR);
  DosClose(file);
  ASSERT_EQ(write(log, "line\n", 5), 5);
  char byte = 0;
  const int reader = open(In("a.dat").c_str(), O_RDONLY);
  EXPECT_EQ(read(reader, &byte, 1), 1);
  close(reader);

  ExpectQuiet(watch);
  close(log);
  ExpectChange(watch);  // the log closed after writing: the watch still works
}

TEST_F(FolderWatchTest, TheExitSemaphoreEndsTheWaitAndWinsOverAChange) {
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str()), NO_ERROR);
  ASSERT_EQ(DosPostEventSem(Exit), NO_ERROR);
  bool changed = true;
  EXPECT_EQ(WaitOnce(watch, SEM_INDEFINITE_WAIT, &changed), NO_ERROR);
  EXPECT_FALSE(changed);

  WriteFile(In("go.flg"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return TFolderWatchTesting::ReadAndTold(watch); }, kLongWait));
  changed = true;
  EXPECT_EQ(WaitOnce(watch, SEM_INDEFINITE_WAIT, &changed), NO_ERROR);
  EXPECT_FALSE(changed);
}

TEST_F(FolderWatchTest, ABurstOfChangesEndsOneWait) {
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str()), NO_ERROR);
  for (int i = 0; i < 100; ++i) WriteFile(In("f" + std::to_string(i)));
  // Each file: created, then closed after writing; all of it read before the wait.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return TFolderWatchTesting::ReadAndTold(watch); }, kLongWait));
  ExpectChange(watch);
  ExpectQuiet(watch);
}

TEST_F(FolderWatchTest, EveryFolderIsWatchedOnce) {
  TFolderWatch watch;
  for (const char* name : {"a.flg", "b.flg", "*.dat"}) EXPECT_EQ(watch.AddFolderOf(In(name).c_str()), NO_ERROR);
  EXPECT_EQ(TFolderWatchTesting::Folders(watch), 1u);
  WriteFile(In("a.flg"));
  // Created, then closed after writing: one kernel watch reports each once.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return TFolderWatchTesting::ReadAndTold(watch); }, kLongWait));
  ExpectChange(watch);
  ExpectQuiet(watch);
}

TEST_F(FolderWatchTest, AFolderThatAppearsLaterIsWatchedAfterARefresh) {
  TFolderWatch watch;
  const std::string later = Dir.File("later");
  EXPECT_NE(watch.AddFolderOf((later + "/go.flg").c_str()), NO_ERROR);
  EXPECT_EQ(watch.Refresh(), 0u);
  ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
  EXPECT_EQ(watch.Refresh(), 1u);
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, later));
  WriteFile(later + "/go.flg");
  ExpectChange(watch);
}

// The folder is moved away and another one takes its name: after a refresh the new one
// is watched, and the old one, wherever it went, no longer wakes anybody.
TEST_F(FolderWatchTest, AReplacedFolderIsWatchedAgainAfterARefresh) {
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str()), NO_ERROR);
  const std::string moved = Dir.File("moved");
  ASSERT_EQ(rename(Folder().c_str(), moved.c_str()), 0);
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  ExpectChange(watch);
  EXPECT_EQ(watch.Refresh(), 1u);
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, Folder()));
  EXPECT_FALSE(TFolderWatchTesting::Watches(watch, moved));
  bool changed = false;
  WaitOnce(watch, kQuietWait, &changed);  // the old watch's removal may still be reported
  WriteFile(moved + "/go.flg");
  ExpectQuiet(watch);
  WriteFile(In("go.flg"));
  ExpectChange(watch);
}

TEST_F(FolderWatchTest, AFolderRemovedAndMadeAgainIsWatchedAgainAfterARefresh) {
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str()), NO_ERROR);
  ASSERT_EQ(rmdir(Folder().c_str()), 0);
  // The removal, then the kernel's news that the watch has gone, each posted when read.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return TFolderWatchTesting::LostWatches(watch) >= 2 && TFolderWatchTesting::ReadAndTold(watch); },
      kLongWait));
  ExpectChange(watch);
  bool changed = false;
  WaitOnce(watch, SEM_IMMEDIATE_RETURN, &changed);
  EXPECT_EQ(watch.Refresh(), 0u);
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  EXPECT_EQ(watch.Refresh(), 1u);
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, Folder()));
  ExpectQuiet(watch);
  WriteFile(In("go.flg"));
  ExpectChange(watch);
}

// The events the kernel queues for one instance before it drops the rest.
long QueuedEventsLimit() {
  long limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  return limit;
}

// The reader falls behind (here: held before it reads the news of a removed folder)
// until the kernel's queue overflows; the news that another folder was replaced is among
// what is dropped. The overflow ends the wait all the same, and the refresh after it
// watches the new folder and lets go of the old one.
TEST_F(FolderWatchTest, AfterAnOverflowEveryFolderIsWatchedAnew) {
  const std::string held = Dir.File("held");
  const std::string replaced = Dir.File("replaced");
  const std::string moved = Dir.File("moved");
  ASSERT_EQ(mkdir(held.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(replaced.c_str(), 0700), 0);
  WriteFile(In("a"));
  WriteFile(In("b"));
  TFolderWatch watch;
  for (const std::string& folder : {Folder(), held, replaced}) {
    ASSERT_EQ(watch.AddFolderOf((folder + "/go.flg").c_str()), NO_ERROR);
  }
  {
    TLock stall(TFolderWatchTesting::ReadLock(watch));
    ASSERT_EQ(rmdir(held.c_str()), 0);
    // Two files in turn: the kernel merges only an event that repeats the one before.
    const long limit = QueuedEventsLimit();
    for (long i = 0; i <= limit; ++i) {
      const timespec times[2] = {{i, 0}, {i, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, In(i % 2 == 0 ? "a" : "b").c_str(), times, 0), 0);
    }
    ASSERT_EQ(rename(replaced.c_str(), moved.c_str()), 0);
    ASSERT_EQ(mkdir(replaced.c_str(), 0700), 0);
  }
  ExpectChange(watch);
  EXPECT_EQ(watch.Refresh(), 2u);
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, Folder()));
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, replaced));
  EXPECT_FALSE(TFolderWatchTesting::Watches(watch, moved));
}

// A check inside a child process: on failure, a line on standard error and exit code 1.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::fflush(stderr);
  _exit(1);
}

// The limit of watches reached: the folders beyond it are not watched (the pass at the
// time-out still sees them) until a refresh finds room again.
TEST(FolderWatchLimitsDeathTest, AFolderBeyondTheLimitOfWatchesIsWatchedOnceThereIsRoom) {
  if (!OwnUserNamespacePossible()) GTEST_SKIP() << "no user namespace of its own to be had here (forbidden, or the process has threads)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  const std::string first = dir.File("first");
  const std::string second = dir.File("second");
  ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
  EXPECT_EXIT(
      {
        Require(EnterOwnUserNamespace() && SetInotifyLimit("watches", 1), "a namespace with one watch");
        HEV exitSem = 0;
        Require(DosCreateEventSem(nullptr, &exitSem, 0, 0) == NO_ERROR, "the exit semaphore");
        TFolderWatch watch;
        Require(watch.Status() == NO_ERROR, "the instance");
        Require(watch.AddFolderOf((first + "/go.flg").c_str()) == NO_ERROR, "the first folder watched");
        Require(watch.AddFolderOf((second + "/go.flg").c_str()) != NO_ERROR, "the second folder refused");
        Require(watch.Refresh() == 1, "still one folder after a refresh");
        Require(SetInotifyLimit("watches", 2), "room for another watch");
        Require(watch.Refresh() == 2, "both folders after a refresh");
        Require(TFolderWatchTesting::Watches(watch, second), "the kernel watches the second folder");
        WriteFile(second + "/go.flg");
        bool changed = false;
        Require(watch.Wait(exitSem, kLongWait, &changed) == NO_ERROR && changed, "a change in the second folder");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The limit of instances reached: the watch cannot work, says why, and its wait is the
// plain wait on the exit semaphore.
TEST(FolderWatchLimitsDeathTest, WithoutAnInstanceTheWaitIsOnTheExitSemaphoreAlone) {
  if (!OwnUserNamespacePossible()) GTEST_SKIP() << "no user namespace of its own to be had here (forbidden, or the process has threads)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  EXPECT_EXIT(
      {
        Require(EnterOwnUserNamespace() && SetInotifyLimit("instances", 0), "a namespace without instances");
        HEV exitSem = 0;
        Require(DosCreateEventSem(nullptr, &exitSem, 0, 0) == NO_ERROR, "the exit semaphore");
        TFolderWatch watch;
        Require(watch.Status() == ERROR_TOO_MANY_OPEN_FILES, "the instance refused");
        Require(watch.AddFolderOf((dir.Path() + "/go.flg").c_str()) == ERROR_TOO_MANY_OPEN_FILES, "no folder watched");
        Require(watch.Refresh() == 0, "nothing watched after a refresh");
        bool changed = true;
        Require(watch.Wait(exitSem, 10, &changed) == ERROR_TIMEOUT && !changed, "the wait runs out");
        Require(DosPostEventSem(exitSem) == NO_ERROR, "the exit semaphore posted");
        Require(watch.Wait(exitSem, kLongWait, &changed) == NO_ERROR && !changed, "the exit semaphore ends the wait");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
