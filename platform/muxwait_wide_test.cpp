// Muxwaits of more event members than one vectored futex wait takes: wake-ups by a post
// in this and in another process, posts met between waits, members added while a wait
// runs, and a look whose cost follows what was posted. The muxwait's own slice is
// stretched, so that a wait that ends in time was woken, not timed out into a look. Every
// test runs once per way of sleeping that a creator can choose.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/muxwait_test_support.h"
#include "platform/os2.h"
#include "platform/sem_testing.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::BackgroundWait;

namespace {

constexpr ULONG kWaitMs = 30000;  // far beyond any wake-up; the slice is longer still

// Named events \SEM32\WIDE\<i> and a DCMW_WAIT_ANY muxwait over them, user value = index.
class WideMuxWait : public testing::TestWithParam<ULONG> {
 protected:
  void TearDown() override {
    if (Mux != 0) DosCloseMuxWaitSem(Mux);
    for (const HEV hev : Events) {
      if (hev != 0) DosCloseEventSem(hev);
    }
    EXPECT_EQ(sem_testing::CheckNamedObjectTable(), "");
  }

  static std::string NameOf(std::size_t i) { return "\\SEM32\\WIDE\\" + std::to_string(i); }

  void Make(std::size_t count) {
    Events.assign(count, 0);
    std::vector<SEMRECORD> records;
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(DosCreateEventSem(NameOf(i).c_str(), &Events[i], 0, 0), NO_ERROR);
      records.push_back({Events[i], static_cast<ULONG>(i)});
    }
    ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &Mux, static_cast<ULONG>(count), records.data(), DCMW_WAIT_ANY | GetParam()),
              NO_ERROR);
  }

  // Gives a waiter started just before the time to fall asleep. Nothing depends on it: a
  // post that comes first ends the wait at its first look.
  static void LetItSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

  std::vector<HEV> Events;
  HMUX Mux = 0;
  // Every wait of a test sleeps longer than any test runs before it looks again on its
  // own, so that only a wake-up can end a sleep in time. The waits of the test's own
  // thread add up the member words that their looks read in Reads.
  std::uint64_t Reads = 0;
  const MUXWAITOPTIONS Options{10 * 60 * 1000, nullptr};
  const MUXWAITOPTIONS Counted{10 * 60 * 1000, &Reads};
};

INSTANTIATE_TEST_SUITE_P(Ways, WideMuxWait, testing_support::kMuxWaitWays, testing_support::MuxWaitWayName);

TEST_P(WideMuxWait, PostWakesTheWait) {
  Make(1000);
  BackgroundWait waiter(Mux, kWaitMs, Options);
  LetItSleep();
  ASSERT_EQ(DosPostEventSem(Events[777]), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(waiter.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 777u);
}

TEST_P(WideMuxWait, OnePostWakesEveryThreadThatWaits) {
  Make(300);
  BackgroundWait first(Mux, kWaitMs, Options), second(Mux, kWaitMs, Options);
  LetItSleep();
  ASSERT_EQ(DosPostEventSem(Events[0]), NO_ERROR);
  ULONG user = 99;
  EXPECT_EQ(first.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 0u);
  user = 99;
  EXPECT_EQ(second.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 0u);
}

TEST_P(WideMuxWait, PostAndResetWhileWaitingStillEndTheWait) {
  Make(500);
  BackgroundWait waiter(Mux, kWaitMs, Options);
  LetItSleep();
  ULONG count = 0;
  ASSERT_EQ(DosPostEventSem(Events[250]), NO_ERROR);
  ASSERT_EQ(DosResetEventSem(Events[250], &count), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(waiter.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 250u);
}

TEST_P(WideMuxWait, PostedMembersAreReportedUntilReset) {
  Make(1000);
  for (const std::size_t i : {999u, 10u, 500u}) ASSERT_EQ(DosPostEventSem(Events[i]), NO_ERROR);
  ULONG count = 0;
  for (const ULONG expected : {10u, 500u, 999u}) {
    ULONG user = 0;
    EXPECT_EQ(WaitMuxWaitWith(Mux, kWaitMs, &user, Counted), NO_ERROR);
    EXPECT_EQ(user, expected);
    // Still posted: the next wait reports it again.
    EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), NO_ERROR);
    EXPECT_EQ(user, expected);
    EXPECT_EQ(DosResetEventSem(Events[expected], &count), NO_ERROR);
  }
  ULONG user = 0;
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);
}

TEST_P(WideMuxWait, PostAndResetBetweenWaitsDoNotEndTheNextWait) {
  Make(200);
  ULONG user = 0;
  ULONG count = 0;
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);
  ASSERT_EQ(DosPostEventSem(Events[5]), NO_ERROR);
  ASSERT_EQ(DosResetEventSem(Events[5], &count), NO_ERROR);
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);
  ASSERT_EQ(DosPostEventSem(Events[6]), NO_ERROR);
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), NO_ERROR);
  EXPECT_EQ(user, 6u);
}

TEST_P(WideMuxWait, PostedMemberAddedWhileWaitingEndsTheWait) {
  Make(200);
  HEV added = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &added, 0, 1), NO_ERROR);
  BackgroundWait waiter(Mux, kWaitMs, Options);
  LetItSleep();
  const SEMRECORD record{added, 4242};
  ASSERT_EQ(DosAddMuxWaitSem(Mux, &record), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(waiter.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 4242u);
  EXPECT_EQ(DosDeleteMuxWaitSem(Mux, added), NO_ERROR);
  DosCloseEventSem(added);
}

TEST_P(WideMuxWait, DeletedOrClosedMembersNoLongerEndAWait) {
  Make(300);
  ULONG user = 0;
  ASSERT_EQ(DosDeleteMuxWaitSem(Mux, Events[40]), NO_ERROR);
  ASSERT_EQ(DosPostEventSem(Events[40]), NO_ERROR);
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);
  ASSERT_EQ(DosPostEventSem(Events[41]), NO_ERROR);
  ASSERT_EQ(DosCloseEventSem(Events[41]), NO_ERROR);
  Events[41] = 0;
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);
  // Positions after the deleted member moved down one; user values stay.
  ASSERT_EQ(DosPostEventSem(Events[299]), NO_ERROR);
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), NO_ERROR);
  EXPECT_EQ(user, 299u);
}

// The muxwait crosses the size where its waits change their way of sleeping, both ways,
// while a thread waits on it; the table's count of the wide muxwaits that hold each event
// follows.
TEST_P(WideMuxWait, AWaitGoesOnAcrossTheChangeOfSize) {
  Make(127);
  HEV extra = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &extra, 0, 0), NO_ERROR);
  BackgroundWait waiter(Mux, kWaitMs, Options);
  LetItSleep();
  const SEMRECORD record{extra, 1000};
  ASSERT_EQ(DosAddMuxWaitSem(Mux, &record), NO_ERROR);
  EXPECT_EQ(sem_testing::CheckNamedObjectTable(), "");
  ASSERT_EQ(DosPostEventSem(Events[64]), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(waiter.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 64u);
  ULONG count = 0;
  ASSERT_EQ(DosResetEventSem(Events[64], &count), NO_ERROR);

  BackgroundWait again(Mux, kWaitMs, Options);
  LetItSleep();
  ASSERT_EQ(DosDeleteMuxWaitSem(Mux, extra), NO_ERROR);
  EXPECT_EQ(sem_testing::CheckNamedObjectTable(), "");
  ASSERT_EQ(DosPostEventSem(Events[126]), NO_ERROR);
  EXPECT_EQ(again.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 126u);
  EXPECT_EQ(DosCloseEventSem(extra), NO_ERROR);
}

// A post and a reset that come, back to back with the edit, while the list grows past the
// size of the wide watch or shrinks below it, still end the wait that runs: the wait
// carries what it saw of each member from one way of looking to the other.
TEST_P(WideMuxWait, PostAndResetAsTheListCrossesTheWideSizeEndTheWait) {
  Make(127);
  HEV extra = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &extra, 0, 0), NO_ERROR);
  const SEMRECORD record{extra, 1000};
  for (int round = 0; round < 20; ++round) {
    const bool grow = round % 2 == 0;  // 127 members become 128, then 128 become 127
    const std::size_t member = (static_cast<std::size_t>(round) * 13) % Events.size();
    BackgroundWait waiter(Mux, kWaitMs, Options);
    EXPECT_TRUE(waiter.Sleeps());
    ULONG count = 0;
    ASSERT_EQ(DosPostEventSem(Events[member]), NO_ERROR);
    ASSERT_EQ(DosResetEventSem(Events[member], &count), NO_ERROR);
    ASSERT_EQ(grow ? DosAddMuxWaitSem(Mux, &record) : DosDeleteMuxWaitSem(Mux, extra), NO_ERROR);
    ULONG user = 0;
    ASSERT_EQ(waiter.Join(&user), NO_ERROR) << "round " << round << (grow ? ", growing" : ", shrinking");
    ASSERT_EQ(user, member);
  }
  EXPECT_EQ(sem_testing::CheckNamedObjectTable(), "");
  EXPECT_EQ(DosCloseEventSem(extra), NO_ERROR);
}

// Posts of events that no wide muxwait holds leave no marks, and the members' posts still
// reach the wait.
TEST_P(WideMuxWait, PostsOfOtherEventsLeaveTheWaitAlone) {
  Make(400);
  std::vector<HEV> others(50, 0);
  for (HEV& other : others) ASSERT_EQ(DosCreateEventSem(nullptr, &other, 0, 0), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);
  const std::uint64_t before = Reads;
  for (const HEV other : others) ASSERT_EQ(DosPostEventSem(other), NO_ERROR);
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);
  EXPECT_EQ(Reads, before);
  ASSERT_EQ(DosPostEventSem(Events[399]), NO_ERROR);
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), NO_ERROR);
  EXPECT_EQ(user, 399u);
  for (const HEV other : others) EXPECT_EQ(DosCloseEventSem(other), NO_ERROR);
}

TEST_P(WideMuxWait, PostInAnotherProcessWakesTheWait) {
  Make(300);
  const testing_support::ScratchDir dir;
  BackgroundWait waiter(Mux, kWaitMs, Options);
  LetItSleep();
  testing_support::ChildProcess poster(testing_support::BinaryPath("sem_helper"),
                                       {"open-event", NameOf(299), "post", NameOf(299)}, dir.Path(),
                                       dir.File("poster"));
  ASSERT_TRUE(poster.WaitExit(kWaitMs));
  ULONG user = 0;
  EXPECT_EQ(waiter.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 299u);
}

// Each round posts one member, waits and resets it: a look reads the members of the band
// that was posted, not all 10,000.
TEST_P(WideMuxWait, LooksReadWhatWasPostedNotEveryMember) {
  Make(10000);
  ULONG user = 0;
  ULONG count = 0;
  EXPECT_EQ(WaitMuxWaitWith(Mux, 0, &user, Counted), ERROR_TIMEOUT);  // the first look reads them all
  const std::uint64_t before = Reads;
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    const std::size_t member = (round * 97) % Events.size();
    ASSERT_EQ(DosPostEventSem(Events[member]), NO_ERROR);
    ASSERT_EQ(WaitMuxWaitWith(Mux, kWaitMs, &user, Counted), NO_ERROR);
    ASSERT_EQ(user, member);
    ASSERT_EQ(DosResetEventSem(Events[member], &count), NO_ERROR);
  }
  EXPECT_LT(Reads - before, kRounds * 100u);
}

}  // namespace
