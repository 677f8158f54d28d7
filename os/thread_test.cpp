// TThread: suspended creation, Resume, WaitFor, and what destruction does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "os/thread.h"

using namespace os2;

namespace {

constexpr ULONG DaemonStack = 20480;

// The body records where and how it ran; it can be held until the test lets it end.
class TProbeThread : public TThread {
 public:
  TProbeThread() : TThread(DaemonStack) {}
  ~TProbeThread() override { WaitFor(); }

  void Execute() override {
    SeenOrdinal = DosCurrentThreadId();
    SawRunning = Running.load();
    Entered = true;
    while (Hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Finished = true;
  }

  std::atomic<os2::TID> SeenOrdinal{0};
  std::atomic<bool> SawRunning{false};
  std::atomic<bool> Entered{false};
  std::atomic<bool> Hold{false};
  std::atomic<bool> Finished{false};
};

TEST(TThread, WaitForOnANeverResumedThreadReturnsAtOnce) {
  TProbeThread thread;
  ASSERT_EQ(thread.Status, NO_ERROR);
  EXPECT_NE(thread.TID, 0u);
  thread.Status = ERROR_INVALID_FUNCTION;  // must be overwritten
  EXPECT_EQ(thread.WaitFor(), NO_ERROR);
  EXPECT_EQ(thread.Status, NO_ERROR);
  EXPECT_FALSE(thread.Entered);
  EXPECT_FALSE(thread.Running);
}

TEST(TThread, ResumeRunsExecuteOnItsOwnThreadAndWaitForWaitsForIt) {
  TProbeThread thread;
  thread.Hold = true;
  ASSERT_EQ(thread.Resume(), NO_ERROR);
  EXPECT_EQ(thread.Status, NO_ERROR);
  while (!thread.Entered) std::this_thread::yield();
  EXPECT_TRUE(thread.Running);
  EXPECT_TRUE(thread.SawRunning);
  EXPECT_EQ(thread.SeenOrdinal.load(), thread.TID);
  EXPECT_NE(thread.TID, DosCurrentThreadId());

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    thread.Hold = false;
  });
  EXPECT_EQ(thread.WaitFor(), NO_ERROR);
  EXPECT_TRUE(thread.Finished);
  EXPECT_FALSE(thread.Running);
  release.join();
  // Ended: a second wait returns at once.
  EXPECT_EQ(thread.WaitFor(), NO_ERROR);
}

TEST(TThread, WaitForRightAfterResumeWaitsEvenBeforeTheBodyBegins) {
  TProbeThread thread;
  ASSERT_EQ(thread.Resume(), NO_ERROR);
  EXPECT_EQ(thread.WaitFor(), NO_ERROR);
  EXPECT_TRUE(thread.Finished);
}

// A thread without a destructor of its own: the base destructor must wait for a body
// that is running, never end it where it stands. The body touches no field of the
// object, since the derived part is gone while the base destructor waits.
std::atomic<bool> PlainEntered{false};
std::atomic<bool> PlainHold{false};
std::atomic<bool> PlainFinished{false};

class TPlainThread : public TThread {
 public:
  TPlainThread() : TThread(DaemonStack) {
    PlainEntered = false;
    PlainFinished = false;
  }
  void Execute() override {
    PlainEntered = true;
    while (PlainHold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PlainFinished = true;
  }
};

TEST(TThread, DestroyingANeverResumedThreadRunsNothing) {
  os2::TID tid = 0;
  {
    TPlainThread thread;
    tid = thread.TID;
    ASSERT_NE(tid, 0u);
  }
  // The platform has ended the thread without running its body.
  EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
  EXPECT_FALSE(PlainEntered);
}

TEST(TThread, DestroyingARunningThreadWaitsForItsBody) {
  PlainHold = true;
  std::thread release;
  {
    TPlainThread thread;
    ASSERT_EQ(thread.Resume(), NO_ERROR);
    while (!PlainEntered) std::this_thread::yield();
    release = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      PlainHold = false;
    });
  }
  EXPECT_TRUE(PlainFinished);
  release.join();
}

TEST(TThread, SecondWaitForDoesNotWaitForTheThreadThatTookTheOrdinal) {
  TProbeThread first;
  first.Resume();
  ASSERT_EQ(first.WaitFor(), NO_ERROR);
  TProbeThread second;
  ASSERT_EQ(second.TID, first.TID);  // the lowest free ordinal again
  second.Hold = true;
  second.Resume();
  while (!second.Entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(first.WaitFor(), NO_ERROR);  // returns although the ordinal's thread runs
  second.Hold = false;
}

TEST(TThread, WaitForAfterTheBodyEndedDoesNotWaitForTheThreadThatTookTheOrdinal) {
  TProbeThread first;
  first.Resume();
  os2::TID ended = first.TID;
  ASSERT_EQ(DosWaitThread(&ended, DCWW_WAIT), NO_ERROR);  // the ordinal is free again
  TProbeThread second;
  ASSERT_EQ(second.TID, first.TID);
  second.Hold = true;
  second.Resume();
  auto waited = std::async(std::launch::async, [&] { return first.WaitFor(); });
  const bool returned = waited.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  second.Hold = false;
  EXPECT_TRUE(returned);
  EXPECT_EQ(waited.get(), NO_ERROR);
}

}  // namespace
