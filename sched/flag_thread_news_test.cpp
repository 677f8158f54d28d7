// What news may make the flag watcher ask an event before the next pass: never its own
// run's changes, nor news that is not its trigger, nor a file still being written; but a
// trigger from outside, also right after a run, and through a folder link that changed.
// The passes are an hour apart here, so every run a test sees comes from news.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "events/change_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "sched/flag_thread.h"
#include "sched/flag_thread_test_support.h"
#include "sched/group_thread.h"
#include "sched/sched_test_support.h"
#include "tests/support/test_support.h"

namespace {

using sched_test::AddEvent;
using testing_support::ScratchDir;
using thread_test::EndsWithin;

constexpr int kBound = 30000;
constexpr unsigned kGroup = 4;
// Long enough for a run that news would start to have started.
constexpr auto kQuiet = std::chrono::milliseconds(600);

// The runs of an event so far; Renew, when set, runs inside each run, before the event's
// own work after its commands.
struct TRunCounter {
  std::function<void(int run)> Renew;
  std::atomic<int> Runs{0};
};

// A file event of type Base that counts its runs.
template <typename Base>
class TCounted : public Base, public TRunCounter {
 public:
  using Base::Base;
  void AfterExecute() override {
    if (Renew) Renew(Runs.load());
    Base::AfterExecute();
    Runs.fetch_add(1);
  }
};

void WriteFile(const std::string& path, const std::string& text = "x\n") {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

void Append(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, "more\n", 5), 5);
  close(fd);
}

// Sets both times of an existing file to a moment of its own, as touch -d does.
void Touch(const std::string& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FlagThreadNewsTest : public sched_test::TSchedFixture {
 protected:
  // The group thread and the watcher run the events; the watcher's pass is an hour away.
  void Start() {
    Group = std::make_unique<TGroupThread>(kGroup);
    Thread = std::make_unique<TFlagThread>(Events);
    ASSERT_NE(TFlagThreadTesting::Watch(*Thread), nullptr);
    TListThreadTiming::SetPassTime(*Thread, kNoPoll);
    ASSERT_EQ(Group->Resume(), os2::NO_ERROR);
    ASSERT_EQ(Thread->Resume(), os2::NO_ERROR);
  }
  ~FlagThreadNewsTest() override {
    ExitSem.Post();
    if (Thread) {
      EXPECT_TRUE(EndsWithin(*Thread, kBound));
    }
    if (Group) {
      EXPECT_TRUE(EndsWithin(*Group, kBound));
    }
  }

  // Returns once the watcher has finished a round that saw every run of event that had
  // ended: news that comes after it is the outside world's. The watcher resets the
  // semaphore on which the events tell it of their ends before each round; posted twice by
  // the test, reset after each post, the round between the two resets has seen the ends.
  static void AwaitWatcherCaughtUp(const TEvent& event) {
    // The watcher hands the events its semaphore as it starts.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return event.RunEndSem.load() != 0; }, kBound))
        << "the watcher does not watch the runs of " << event.Name;
    const os2::HEV runEnds = event.RunEndSem.load();
    for (int post = 0; post < 2; ++post) {
      os2::DosPostEventSem(runEnds);
      ASSERT_TRUE(testing_support::WaitUntil(
          [&] {
            os2::ULONG count = 1;
            return os2::DosQueryEventSem(runEnds, &count) == os2::NO_ERROR && count == 0;
          },
          kBound));
    }
  }

  // Waits for the count of runs, then a while longer: no run more may come.
  static void ExpectRuns(const TRunCounter& event, int runs) {
    EXPECT_TRUE(testing_support::WaitUntil([&] { return event.Runs >= runs; }, kBound)) << "runs: " << event.Runs;
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(event.Runs, runs);
  }

  ScratchDir Dir;
  TEventList Events;  // outlives the threads
  std::unique_ptr<TGroupThread> Group;
  std::unique_ptr<TFlagThread> Thread;
};

// An event whose run makes its own trigger again runs once, until the next pass would see
// it; a trigger from outside after the run still runs it at once.
struct TRenewal {
  const char* name;
  // Makes the event in the list; its file or folder is Dir.File("in").
  std::function<TRunCounter*(const ScratchDir& dir, TEventList& events)> make;
  std::function<void(const ScratchDir& dir, int run)> renew;  // inside the run
  std::function<void(const ScratchDir& dir, int time)> trigger;  // from outside; time 1, 2
};

void PrintTo(const TRenewal& renewal, std::ostream* out) { *out << renewal.name; }

class RenewedTriggers : public FlagThreadNewsTest, public testing::WithParamInterface<TRenewal> {};

TEST_P(RenewedTriggers, RunOnceUntilTheNextPass) {
  ASSERT_EQ(mkdir(Dir.File("in").c_str(), 0700), 0);
  TRunCounter* event = GetParam().make(Dir, Events);
  event->Renew = [this](int run) { GetParam().renew(Dir, run); };
  Start();
  // The first pass has asked the event before the trigger comes.
  AwaitWatcherCaughtUp(*Events.At(0));
  ASSERT_EQ(event->Runs, 0);

  for (int time = 1; time <= 2; ++time) {
    GetParam().trigger(Dir, time);
    ExpectRuns(*event, time);
    // Under load the watcher may take the run's own changes late; a trigger that comes in
    // the same round as they do waits for the next pass, an hour away here.
    AwaitWatcherCaughtUp(*Events.At(0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenewedTriggers,
    testing::Values(
        TRenewal{"ChangeWritesItsOwnFile",
                 [](const ScratchDir& dir, TEventList& events) {
                   WriteFile(dir.File("in/w.txt"));
                   return static_cast<TRunCounter*>(
                       AddEvent<TCounted<TChangeEvent>>(events, "SELF", kGroup, "", 0, nullptr, dir.File("in/w.txt"), false));
                 },
                 [](const ScratchDir& dir, int) { Append(dir.File("in/w.txt")); },
                 [](const ScratchDir& dir, int time) { Touch(dir.File("in/w.txt"), 1000L * time); }},
        TRenewal{"AbsentFlagDeletedByItsRun",
                 [](const ScratchDir& dir, TEventList& events) {
                   WriteFile(dir.File("in/x.flg"));
                   return static_cast<TRunCounter*>(AddEvent<TCounted<TFlagEvent>>(events, "ABSENT", kGroup, "", 0, nullptr,
                                                                                    dir.File("in/x.flg"), false, true));
                 },
                 [](const ScratchDir& dir, int) { unlink(dir.File("in/x.flg").c_str()); },
                 [](const ScratchDir& dir, int) {
                   // After a run the flag is missing: it comes back first, then goes.
                   if (access(dir.File("in/x.flg").c_str(), F_OK) != 0) WriteFile(dir.File("in/x.flg"));
                   unlink(dir.File("in/x.flg").c_str());
                 }},
        TRenewal{"PresentFlagMadeByItsRun",
                 [](const ScratchDir& dir, TEventList& events) {
                   return static_cast<TRunCounter*>(AddEvent<TCounted<TFlagEvent>>(events, "PRESENT", kGroup, "", 0, nullptr,
                                                                                    dir.File("in/x.flg"), true, true));
                 },
                 [](const ScratchDir& dir, int) { WriteFile(dir.File("in/x.flg")); },
                 [](const ScratchDir& dir, int) {
                   unlink(dir.File("in/x.flg").c_str());
                   WriteFile(dir.File("in/x.flg"));
                 }},
        TRenewal{"MaskWhoseRunMakesAnotherMatch",
                 [](const ScratchDir& dir, TEventList& events) {
                   return static_cast<TRunCounter*>(
                       AddEvent<TCounted<TMaskEvent>>(events, "MASK", kGroup, "", 0, nullptr, dir.File("in/*.dat")));
                 },
                 [](const ScratchDir& dir, int run) { WriteFile(dir.File("in/made" + std::to_string(run) + ".dat")); },
                 [](const ScratchDir& dir, int time) { WriteFile(dir.File("in/came" + std::to_string(time) + ".dat")); }}),
    [](const testing::TestParamInfo<TRenewal>& info) { return std::string(info.param.name); });

// A match that stays after the run: writes in the folder, to other files and to the match
// itself, are no new match; a new file that matches is.
TEST_F(FlagThreadNewsTest, AMaskWhoseMatchStaysRunsAgainOnlyForANewMatch) {
  ASSERT_EQ(mkdir(Dir.File("in").c_str(), 0700), 0);
  WriteFile(Dir.File("in/a.dat"));
  auto* mask = AddEvent<TCounted<TMaskEvent>>(Events, "MASK", kGroup, "", 0, nullptr, Dir.File("in/*.dat"));
  Start();
  ExpectRuns(*mask, 1);  // the first pass

  for (int i = 0; i < 20; ++i) {
    WriteFile(Dir.File("in/other.txt"), std::to_string(i));
    Append(Dir.File("in/a.dat"));
    Touch(Dir.File("in/a.dat"), 1000L + i);
    unlink(Dir.File("in/other.txt").c_str());
  }
  ExpectRuns(*mask, 1);

  WriteFile(Dir.File("in/b.dat"));
  ExpectRuns(*mask, 2);
}

// A file that does not exist yet is created and written: one change, however long its
// writer keeps it open between the writes.
struct TWriter {
  const char* name;
  std::function<void(const std::string& path)> write;
};

void PrintTo(const TWriter& writer, std::ostream* out) { *out << writer.name; }

class NewFileWriters : public FlagThreadNewsTest, public testing::WithParamInterface<TWriter> {};

TEST_P(NewFileWriters, RunTheChangeEventOnce) {
  auto* change = AddEvent<TCounted<TChangeEvent>>(Events, "CHM", kGroup, "", 0, nullptr, Dir.File("later.txt"), false);
  Start();
  std::this_thread::sleep_for(kQuiet);
  GetParam().write(Dir.File("later.txt"));
  ExpectRuns(*change, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewFileWriters,
    testing::Values(TWriter{"CreateWriteClose", [](const std::string& path) { WriteFile(path); }},
                    TWriter{"KeptOpenBetweenTwoWrites",
                            [](const std::string& path) {
                              const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                              ASSERT_GE(fd, 0);
                              ASSERT_EQ(write(fd, "x\n", 2), 2);
                              std::this_thread::sleep_for(std::chrono::milliseconds(400));
                              ASSERT_EQ(fchmod(fd, 0640), 0);
                              ASSERT_EQ(write(fd, "y\n", 2), 2);
                              close(fd);
                            }}),
    [](const testing::TestParamInfo<TWriter>& info) { return std::string(info.param.name); });

// The flag's folder is a link, d -> first; then the name comes to name another folder.
// The flags in it start the event at once all the same.
struct TRelink {
  const char* name;
  std::function<void(const ScratchDir& dir)> relink;
};

void PrintTo(const TRelink& relink, std::ostream* out) { *out << relink.name; }

class RelinkedFolders : public FlagThreadNewsTest, public testing::WithParamInterface<TRelink> {};

TEST_P(RelinkedFolders, AreFollowed) {
  ASSERT_EQ(mkdir(Dir.File("first").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Dir.File("second").c_str(), 0700), 0);
  ASSERT_EQ(symlink("first", Dir.File("d").c_str()), 0);
  auto* flag = AddEvent<TCounted<TFlagEvent>>(Events, "GO", kGroup, "", 0, nullptr, Dir.File("d/go.flg"), true, false);
  Start();
  WriteFile(Dir.File("d/go.flg"));
  ExpectRuns(*flag, 1);

  GetParam().relink(Dir);
  for (int time = 2; time <= 3; ++time) {
    WriteFile(Dir.File("d/go.flg"));
    ExpectRuns(*flag, time);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RelinkedFolders,
                         testing::Values(TRelink{"PointedElsewhere",
                                                 [](const ScratchDir& dir) {
                                                   // As ln -sfn does: a new link renamed over the old one.
                                                   ASSERT_EQ(symlink("second", dir.File("d.new").c_str()), 0);
                                                   ASSERT_EQ(rename(dir.File("d.new").c_str(), dir.File("d").c_str()), 0);
                                                 }},
                                         TRelink{"ReplacedByAFolder",
                                                 [](const ScratchDir& dir) {
                                                   ASSERT_EQ(unlink(dir.File("d").c_str()), 0);
                                                   ASSERT_EQ(mkdir(dir.File("d").c_str(), 0700), 0);
                                                 }},
                                         TRelink{"RemovedAndLinkedAgainLater", [](const ScratchDir& dir) {
                                                   ASSERT_EQ(unlink(dir.File("d").c_str()), 0);
                                                   std::this_thread::sleep_for(kQuiet);
                                                   ASSERT_EQ(symlink("second", dir.File("d").c_str()), 0);
                                                 }}),
                         [](const testing::TestParamInfo<TRelink>& info) { return std::string(info.param.name); });

// An event in a folder where other files change all the time: the news wakes the watcher
// again and again, yet the passes keep their pace and ask the event.
TEST_F(FlagThreadNewsTest, NewsOfOtherFilesDoesNotPutThePassesOff) {
  class TPassCounter : public sched_test::TProbeEvent {
   public:
    TPassCounter(sched_test::TJournal& journal, std::string path)
        : TProbeEvent(journal, "P", evFlag, kGroup), Path(std::move(path)) {}
    std::string WatchedPath() const override { return Path; }
    const std::string Path;
  };
  ASSERT_EQ(mkdir(Dir.File("in").c_str(), 0700), 0);
  AddEvent<TPassCounter>(Events, Journal, Dir.File("in/none.flg"));
  Thread = std::make_unique<TFlagThread>(Events);
  TListThreadTiming::SetPassTime(*Thread, 200);
  ASSERT_EQ(Thread->Resume(), os2::NO_ERROR);
  // Far more news than passes: one every 20 ms, a pass every 200 ms.
  const bool passed = testing_support::WaitUntil(
      [&] {
        WriteFile(Dir.File("in/other.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Journal.Count("check P") >= 4;
      },
      kBound);
  EXPECT_TRUE(passed) << "checks: " << Journal.Count("check P");
}

}  // namespace
