// The semaphore objects over the platform: each operation keeps its code in Status, and
// the edge cases the daemon relies on (duplicate create, missing open, muxwait members
// posted already, the exit member, recursive requests).

#include "os/semaphore.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace os2;

namespace {

// Checks the codes and values that the semaphore classes give back, and in many cases that Status
// holds the same code. Waits with a timeout of 0 serve as polls, so a test can show that something
// is not posted without blocking. Objects are declared so that muxwait members outlive the muxwait
// that uses them, since locals are destroyed in reverse order.
TEST(SemaphoreObjects, DuplicateCreateAttachesNothingAndLeavesTheFirstAlone) {
  TEventSem first;
  ASSERT_EQ(first.Create("\\sem32\\Tarvonel\\Test\\Twice", 0, false), NO_ERROR);
  {
    TEventSem second;
    EXPECT_EQ(second.Create("\\SEM32\\TARVONEL\\TEST\\TWICE", 0, false), ERROR_DUPLICATE_NAME);
    EXPECT_EQ(second.Status.load(), ERROR_DUPLICATE_NAME);
    EXPECT_EQ(second.Handle, 0u);
  }
  // Destroying the failed object closed nothing.
  EXPECT_EQ(first.Post(), NO_ERROR);
  TEventSem opened;
  EXPECT_EQ(opened.Open("\\sem32\\Tarvonel\\Test\\Twice"), NO_ERROR);
  EXPECT_EQ(opened.Query(), 1u);
  EXPECT_EQ(opened.Status.load(), NO_ERROR);
}

TEST(SemaphoreObjects, OpenOfAMissingNameLeavesHandleZero) {
  TEventSem event;
  EXPECT_EQ(event.Open("\\sem32\\Tarvonel\\Test\\Nobody"), ERROR_SEM_NOT_FOUND);
  EXPECT_EQ(event.Handle, 0u);
  // Operations on an object without a handle are refused by the system.
  EXPECT_EQ(event.Post(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(event.Status.load(), ERROR_INVALID_HANDLE);
  TMutexSem mutex;
  EXPECT_EQ(mutex.Open("\\sem32\\Tarvonel\\Test\\Nobody"), ERROR_SEM_NOT_FOUND);
  EXPECT_EQ(mutex.Handle, 0u);
}

TEST(SemaphoreObjects, EmptyNameMakesAnUnnamedSemaphore) {
  TEventSem event;
  EXPECT_EQ(event.Create("", 0, false), NO_ERROR);
  EXPECT_TRUE(event.Name().empty());
  EXPECT_NE(event.Handle, 0u);
  EXPECT_EQ(event.Wait(0), ERROR_TIMEOUT);
}

TEST(SemaphoreObjects, NameOf254CharactersReachesTheSystemWhole) {
  // The prefix "\sem32\" has 7 characters, so 247 more make 254, one below the length at which
  // SetName cuts.
  const std::string name = "\\sem32\\" + std::string(254 - 7, 'x');
  ASSERT_EQ(name.size(), 254u);
  TEventSem event;
  ASSERT_EQ(event.Create(name, 0, false), NO_ERROR);
  EXPECT_EQ(event.Name(), name);
  HEV direct = 0;
  // Opening by the full name past the class shows that the platform holds it uncut; the extra
  // handle needs its own close.
  EXPECT_EQ(DosOpenEventSem(name.c_str(), &direct), NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(direct), NO_ERROR);
}

TEST(SemaphoreObjects, WaitWithTimeOutZeroOnAResetEventTimesOut) {
  TEventSem event;
  ASSERT_EQ(event.Create("", 0, false), NO_ERROR);
  EXPECT_EQ(event.Wait(SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
  EXPECT_EQ(event.Status.load(), ERROR_TIMEOUT);
  EXPECT_EQ(event.Post(), NO_ERROR);
  EXPECT_EQ(event.Post(), ERROR_ALREADY_POSTED);
  // The second post reported an error but was still counted.
  EXPECT_EQ(event.Query(), 2u);
  EXPECT_EQ(event.Reset(), NO_ERROR);
  EXPECT_EQ(event.Reset(), ERROR_ALREADY_RESET);
}

TEST(SemaphoreObjects, RecursiveRequestNeedsTwoReleases) {
  TMutexSem mutex;
  ASSERT_EQ(mutex.Create("\\sem32\\Tarvonel\\Events\\Recursive", 0, false), NO_ERROR);
  EXPECT_EQ(mutex.Request(0), NO_ERROR);
  EXPECT_EQ(mutex.Request(0), NO_ERROR);
  EXPECT_EQ(mutex.Query(), 2u);
  EXPECT_EQ(mutex.Release(), NO_ERROR);
  APIRET other = NO_ERROR;
  // A mutex belongs to a thread, so only another thread can show that it is still held: here a
  // further Request would just be granted again. After one of two releases the count is 1, so the
  // poll times out. The join comes before other is read.
  std::thread([&] {
    TMutexSem same;
    same.Open("\\sem32\\Tarvonel\\Events\\Recursive");
    other = same.Request(0);
  }).join();
  EXPECT_EQ(other, ERROR_TIMEOUT);
  EXPECT_EQ(mutex.Release(), NO_ERROR);
  EXPECT_EQ(mutex.Release(), ERROR_NOT_OWNER);
}

TEST(SemaphoreObjects, MuxWaitCreatedWithAPostedMemberReturnsAtOnce) {
  TEventSem member;
  ASSERT_EQ(member.Create("", 0, false), NO_ERROR);
  ASSERT_EQ(member.Post(), NO_ERROR);
  TMuxWaitSem mux;
  ASSERT_EQ(mux.Create("", member, 17, DCMW_WAIT_ANY), NO_ERROR);
  // The member was posted before the muxwait existed. If only later posts counted, this wait would
  // never end.
  EXPECT_EQ(mux.Wait(SEM_INDEFINITE_WAIT), 17u);
  EXPECT_EQ(mux.Status.load(), NO_ERROR);
  EXPECT_EQ(mux.GetHandle(), 0u);
}

TEST(SemaphoreObjects, PostedExitMemberIsReportedByEveryLaterWait) {
  TEventSem exitSem, ready;
  ASSERT_EQ(exitSem.Create("\\sem32\\Tarvonel\\Test\\exit", 0, false), NO_ERROR);
  ASSERT_EQ(ready.Create("", 0, false), NO_ERROR);
  TMuxWaitSem mux;
  ASSERT_EQ(mux.Create("\\sem32\\Tarvonel\\Test\\mux", exitSem, 0xFFFFFFFFu, DCMW_WAIT_ANY), NO_ERROR);
  ASSERT_EQ(mux.Add(ready, 0xFFFFFFFEu), NO_ERROR);
  // Duplicates are judged by handle, so a different user value does not let the same event in
  // twice.
  EXPECT_EQ(mux.Add(ready, 3), ERROR_DUPLICATE_HANDLE);
  // The returned user value says nothing after a timeout, so only Status is checked.
  mux.Wait(0);
  EXPECT_EQ(mux.Status.load(), ERROR_TIMEOUT);
  ASSERT_EQ(exitSem.Post(), NO_ERROR);
  // Nothing resets the exit event, so it stays posted and each wait reports it again; a wait that
  // consumed the post would time out on the second round.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mux.Wait(5000), 0xFFFFFFFFu);
    EXPECT_EQ(mux.Status.load(), NO_ERROR);
  }
  EXPECT_EQ(mux.Delete(exitSem), NO_ERROR);
  // The exit event is still posted but no longer a member, and ready was never posted, so nothing
  // can end the wait.
  mux.Wait(0);
  EXPECT_EQ(mux.Status.load(), ERROR_TIMEOUT);
}

}  // namespace
