// TThread: suspended creation, Resume, WaitFor, and what destruction does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
// that is running, never end it where it stands.
class TPlainThread : public TThread {
 public:
  TPlainThread(std::atomic<bool>& entered, std::atomic<bool>& hold, std::atomic<bool>& finished)
      : TThread(DaemonStack), EnteredFlag(entered), HoldFlag(hold), FinishedFlag(finished) {}
  void Execute() override {
    EnteredFlag = true;
    while (HoldFlag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FinishedFlag = true;
  }

 private:
  std::atomic<bool>& EnteredFlag;
  std::atomic<bool>& HoldFlag;
  std::atomic<bool>& FinishedFlag;
};

TEST(TThread, DestroyingANeverResumedThreadRunsNothing) {
  std::atomic<bool> entered{false};
  std::atomic<bool> hold{false};
  std::atomic<bool> finished{false};
  os2::TID tid = 0;
  {
    TPlainThread thread(entered, hold, finished);
    tid = thread.TID;
    ASSERT_NE(tid, 0u);
  }
  // The platform has ended the thread without running its body.
  EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
  EXPECT_FALSE(entered);
}

TEST(TThread, DestroyingARunningThreadWaitsForItsBody) {
  std::atomic<bool> entered{false};
  std::atomic<bool> hold{true};
  std::atomic<bool> finished{false};
  std::thread release;
  {
    TPlainThread thread(entered, hold, finished);
    ASSERT_EQ(thread.Resume(), NO_ERROR);
    while (!entered) std::this_thread::yield();
    release = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      hold = false;
    });
  }
  EXPECT_TRUE(finished);
  release.join();
}

}  // namespace
