// The flag watcher's wake-up: news of the folder of one of its events asks that event at
// once, a burst of news costs one question, its own changes to the flags do not keep it
// busy, an event's own run or news that is not its trigger never runs it before the next
// pass, a file still being written waits for its close, a linked folder is followed when
// the link changes, a folder that appears later is still seen, and TARVONEL_WATCH=poll or
// no inotify instance to be had keeps to the pass at every time-out.

#include "sched/flag_thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/watch_mode.h"
#include "events/change_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "platform/folder_watch_test_support.h"
#include "sched/flag_thread_test_support.h"
#include "sched/group_thread.h"
#include "sched/sched_test_support.h"
#include "tests/support/test_support.h"


namespace {

using sched_test::AddEvent;
using sched_test::TJournal;
using testing_support::ScratchDir;
using thread_test::EndsWithin;

constexpr int kBound = 30000;
constexpr unsigned kGroup = 3;

void WriteFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fclose(file);
}

// A file that appears in one step: created, never written (one change in its folder).
void Appear(const std::string& path) { close(open(path.c_str(), O_CREAT | O_RDONLY, 0600)); }

// Whether a file exists now.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A flag-type event that watches a path, is woken by any news of its folder and records
// each Check; a Check can be held until Open, to keep the watcher inside a pass.
class TWatchedProbe : public sched_test::TProbeEvent {
 public:
  TWatchedProbe(TJournal& journal, const std::string& name, std::string path)
      : TProbeEvent(journal, name, evFlag, kGroup), Path(std::move(path)) {
    Gate.Create("", 0, true);
  }

  bool Check() override {
    Checks.fetch_add(1);
    SawFile = SawFile || Exists(Path);
    Gate.Wait(os2::SEM_INDEFINITE_WAIT);
    return false;
  }
  std::string WatchedPath() const override { return Path; }
  bool WokenBy(const std::string&, os2::TFileChange) const override { return true; }

  void Close() { Gate.Reset(); }
  void Open() { Gate.Post(); }

  const std::string Path;
  std::atomic<int> Checks{0};
  std::atomic<bool> SawFile{false};

 private:
  TEventSem Gate;
};

// Declared after the thread: when a test ends early, the thread still leaves its pass
// and ends before it is destroyed.
class TEndsTheThread {
 public:
  TEndsTheThread(TEventSem& exitSem, TWatchedProbe* probe) : ExitSem(exitSem), Probe(probe) {}
  ~TEndsTheThread() {
    ExitSem.Post();
    if (Probe != nullptr) Probe->Open();
  }

 private:
  TEventSem& ExitSem;
  TWatchedProbe* Probe;
};

class FlagThreadTest : public sched_test::TSchedFixture {
 protected:
  FlagThreadTest() { WatchMode = TWatchMode::Inotify; }
  ~FlagThreadTest() override { WatchMode = TWatchMode::Inotify; }

  void Stop(TFlagThread& thread) {
    ExitSem.Post();
    EXPECT_TRUE(EndsWithin(thread, kBound));
  }

  ScratchDir Dir;
};

TEST_F(FlagThreadTest, AChangeInAWatchedFolderStartsThePassAtOnce) {
  TEventList events;
  TWatchedProbe* probe = AddEvent<TWatchedProbe>(events, Journal, "GO", Dir.File("go.flg"));
  TFlagThread thread(events);
  TEndsTheThread end(ExitSem, probe);
  ASSERT_NE(TFlagThreadTesting::Watch(thread), nullptr);
  TListThreadTiming::SetPassTime(thread, kNoPoll);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return probe->Checks == 1; }, kBound));
  EXPECT_FALSE(probe->SawFile);

  WriteFile(Dir.File("go.flg"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return probe->SawFile.load(); }, kBound));
  Stop(thread);
}

// The watcher is held inside a pass while a hundred files come; then it makes one
// pass for all of them, and the next change costs one pass more.
TEST_F(FlagThreadTest, ABurstOfAHundredFilesCostsOnePass) {
  TEventList events;
  TWatchedProbe* probe = AddEvent<TWatchedProbe>(events, Journal, "GO", Dir.File("go.flg"));
  TFlagThread thread(events);
  TEndsTheThread end(ExitSem, probe);
  os2::TFolderWatch* watch = TFlagThreadTesting::Watch(thread);
  ASSERT_NE(watch, nullptr);
  TListThreadTiming::SetPassTime(thread, kNoPoll);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return probe->Checks == 1; }, kBound));

  probe->Close();
  Appear(Dir.File("first"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return probe->Checks == 2; }, kBound));
  for (int i = 0; i < 100; ++i) WriteFile(Dir.File("f" + std::to_string(i)));
  // Each file: created, then closed after writing; all of it read while the pass waits.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return os2::TFolderWatchTesting::Drained(*watch); }, kBound));
  probe->Open();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return probe->Checks >= 3; }, kBound));

  Appear(Dir.File("last"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return probe->Checks >= 4; }, kBound));
  Stop(thread);
  EXPECT_EQ(probe->Checks, 4);
}

// A flag of the daemon's own making: "!" with pre-processing creates it in the pass that
// finds it missing, and a run with post-processing deletes it afterwards. Each costs the
// probe (woken by any news of the folder) one question more at most; then the watcher
// rests until the next change (here a file that no other event names), which costs one.
TEST_F(FlagThreadTest, FlagsTheDaemonChangesCostOnePassEach) {
  const std::string created = Dir.File("created.flg");
  const std::string deleted = Dir.File("deleted.flg");
  WriteFile(deleted);
  TEventList events;
  AddEvent<TFlagEvent>(events, "MAKES", kGroup, "", 0, nullptr, created, false, true);
  AddEvent<TFlagEvent>(events, "TAKES", kGroup, "", 0, nullptr, deleted, true, false);
  TWatchedProbe* passes = AddEvent<TWatchedProbe>(events, Journal, "COUNTS", Dir.File("counts.flg"));
  TGroupThread group(kGroup);
  TFlagThread thread(events);
  TEndsTheThread end(ExitSem, passes);
  TListThreadTiming::SetPassTime(thread, kNoPoll);
  ASSERT_EQ(group.Resume(), os2::NO_ERROR);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Exists(created) && !Exists(deleted); }, kBound));

  const int before = passes->Checks;
  Appear(Dir.File("mark"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return passes->Checks > before; }, kBound));
  Stop(thread);
  EXPECT_TRUE(EndsWithin(group, kBound));
  // The first pass, one for each flag, one for the mark; the two flags may share one.
  EXPECT_LE(passes->Checks, 4);
}

// The folder does not exist when the watcher starts: the pass after the time-out sees
// the flag all the same, and from then on the folder is watched.
TEST_F(FlagThreadTest, AFolderThatAppearsLaterIsSeenByThePollAndWatchedFromThen) {
  const std::string folder = Dir.File("later");
  TEventList events;
  TWatchedProbe* probe = AddEvent<TWatchedProbe>(events, Journal, "GO", folder + "/go.flg");
  TFlagThread thread(events);
  TEndsTheThread end(ExitSem, probe);
  os2::TFolderWatch* watch = TFlagThreadTesting::Watch(thread);
  ASSERT_NE(watch, nullptr);
  TListThreadTiming::SetPassTime(thread, 50);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return probe->Checks >= 1; }, kBound));
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  WriteFile(folder + "/go.flg");
  EXPECT_TRUE(testing_support::WaitUntil([&] { return probe->SawFile.load(); }, kBound));
  EXPECT_TRUE(testing_support::WaitUntil([&] { return os2::TFolderWatchTesting::Watches(*watch, folder); }, kBound));
  Stop(thread);
}

TEST_F(FlagThreadTest, PollModeWatchesNoFolder) {
  WatchMode = TWatchMode::Poll;
  TEventList events;
  AddEvent<TWatchedProbe>(events, Journal, "GO", Dir.File("go.flg"));
  TFlagThread thread(events);
  EXPECT_EQ(TFlagThreadTesting::Watch(thread), nullptr);
}

// A check inside a child process: on failure, a line on standard error and exit code 1.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::fflush(stderr);
  _exit(1);
}

// The limit of inotify instances reached: the watcher makes do with its passes at every
// time-out. The child process has a user namespace, and a namespace of named objects, of
// its own.
TEST(FlagThreadDeathTest, WithoutAnInotifyInstanceThePassesGoOnAtTheTimeOut) {
  if (!os2::OwnUserNamespacePossible()) GTEST_SKIP() << "no user namespace of its own to be had here (forbidden, or the process has threads)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  EXPECT_EXIT(
      {
        Require(os2::EnterOwnUserNamespace() && os2::SetInotifyLimit("instances", 0), "a namespace without instances");
        setenv("TARVONEL_NAMESPACE", ("test-" + std::to_string(getpid())).c_str(), 1);
        WatchMode = TWatchMode::Inotify;
        {
          thread_test::TLogCapture log;
          TEventSem exitSem;
          Require(exitSem.Create(kDaemonExitSemName, 0, false) == os2::NO_ERROR, "the exit semaphore");
          TJournal journal;
          TEventList events;
          TWatchedProbe* probe = AddEvent<TWatchedProbe>(events, journal, "GO", dir.File("go.flg"));
          TFlagThread thread(events);
          TEndsTheThread end(exitSem, probe);
          Require(TFlagThreadTesting::Watch(thread) == nullptr, "no folder watch");
          TListThreadTiming::SetPassTime(thread, 20);
          Require(thread.Resume() == os2::NO_ERROR, "the thread runs");
          Require(testing_support::WaitUntil([&] { return probe->Checks >= 3; }, kBound), "three passes");
          exitSem.Post();
          Require(EndsWithin(thread, kBound), "the thread ends");
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
