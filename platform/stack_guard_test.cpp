// The calling thread's stack: the room left in every kind of thread, and the trip wire
// that tells a runaway recursion where to stop while room is left, on the main thread,
// on threads started here and on threads started elsewhere. A fault that is not the
// wire's still ends the process.

#include <gtest/gtest.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "platform/os2.h"
#include "platform/thread_test_support.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::OnPlatformThread;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::size_t kReserve = 256 * KiB;
constexpr std::size_t kFrame = 1 * KiB;

std::atomic<bool> Tripped{false};
std::atomic<int> Trips{0};
void OnTrip() {
  Tripped = true;
  ++Trips;
}

// Goes deeper until the wire has tripped, or until no more than `stopRoom` bytes are
// left; the room left at the deepest level is recorded. Locals stay on the real stack
// even under a sanitizer, and the frame's address escapes, so that no compiler keeps only
// the one byte it reads.
[[gnu::noinline, gnu::no_sanitize_address]] int Recurse(int depth, std::size_t stopRoom, std::size_t& deepestRoom) {
  volatile char frame[kFrame];
  frame[0] = static_cast<char>(depth);
  asm volatile("" : : "r"(frame) : "memory");
  const std::size_t room = os2::StackRoomLeft();
  if (Tripped || room <= stopRoom) {
    deepestRoom = room;
    return depth;
  }
  const int reached = Recurse(depth + 1, stopRoom, deepestRoom);
  return reached + (frame[0] == static_cast<char>(depth) ? 0 : 1);
}

struct Outcome {
  bool Armed = false;
  bool Reported = false;
  std::size_t RoomAtTrip = 0;
  std::size_t RoomAtStart = 0;
};

// Arms, recurses until the wire trips, disarms.
Outcome RunIntoTheWire() {
  Outcome outcome;
  Tripped = false;
  outcome.RoomAtStart = os2::StackRoomLeft();
  outcome.Armed = os2::ArmStackTripWire(kReserve, OnTrip);
  if (!outcome.Armed) return outcome;
  // Stops on its own halfway into the reserve, should the wire not trip.
  Recurse(0, kReserve / 2, outcome.RoomAtTrip);
  outcome.Reported = os2::DisarmStackTripWire();
  return outcome;
}

void ExpectTrippedAboveTheReserve(const Outcome& outcome) {
  ASSERT_TRUE(outcome.Armed);
  EXPECT_TRUE(Tripped);
  EXPECT_TRUE(outcome.Reported);
  // It tripped near the wire: the reserve and little more was left, far from the start.
  EXPECT_GE(outcome.RoomAtTrip, kReserve);
  EXPECT_LE(outcome.RoomAtTrip, kReserve + 128 * KiB);
  EXPECT_GT(outcome.RoomAtStart, outcome.RoomAtTrip + MiB / 2);
}

TEST(StackRoom, ShrinksByWhatTheCallerUses) {
  std::size_t deep = 0;
  const std::size_t here = os2::StackRoomLeft();
  Tripped = false;
  const int levels = Recurse(0, here - 64 * kFrame, deep);
  EXPECT_GT(here, 128 * kFrame);
  EXPECT_GE(here - deep, 64 * kFrame);
  EXPECT_GE(levels, 32);
  EXPECT_LE(levels, 64);
}

// Whatever the C library's default for new threads, so that a REXX recursion of a few
// thousand levels fits on every thread the daemon starts.
TEST(StackRoom, AThreadStartedHereHasAtLeastEightMiB) {
  pthread_attr_t defaults;
  ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, MiB);
  ASSERT_EQ(pthread_setattr_default_np(&small), 0);
  std::size_t room = 0;
  OnPlatformThread([&] { room = os2::StackRoomLeft(); });
  pthread_setattr_default_np(&defaults);
  pthread_attr_destroy(&small);
  pthread_attr_destroy(&defaults);
  // Less the thread's static TLS, which glibc takes from the same mapping (more of it
  // under a sanitizer).
  EXPECT_GE(room, 7 * MiB);
}

// ThreadSanitizer's runtime runs on the thread's own stack and takes locks of its own
// there: a wire that trips inside it leaves them held for the handler, which then waits
// for ever.
class StackTripWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing_support::kThreadSanitizer) GTEST_SKIP() << "the wire can trip inside ThreadSanitizer's runtime";
  }
};

TEST_F(StackTripWire, TripsOnTheMainThread) { ExpectTrippedAboveTheReserve(RunIntoTheWire()); }

TEST_F(StackTripWire, TripsOnAThreadStartedHere) {
  Outcome outcome;
  OnPlatformThread([&] { outcome = RunIntoTheWire(); });
  ExpectTrippedAboveTheReserve(outcome);
}

TEST_F(StackTripWire, TripsOnAThreadStartedElsewhere) {
  Outcome outcome;
  std::thread([&] { outcome = RunIntoTheWire(); }).join();
  ExpectTrippedAboveTheReserve(outcome);
}

// The wire trips once per arming, and disarming gives the whole stack back: the same
// depth is reached again without it, and arming again sets it up again.
TEST_F(StackTripWire, TripsOncePerArming) {
  Trips = 0;
  const Outcome first = RunIntoTheWire();
  ASSERT_TRUE(first.Armed);
  EXPECT_EQ(Trips, 1);
  std::size_t room = 0;
  Tripped = false;
  Recurse(0, first.RoomAtTrip, room);
  EXPECT_FALSE(Tripped);
  EXPECT_LE(room, first.RoomAtTrip);
  EXPECT_FALSE(os2::DisarmStackTripWire());
  ExpectTrippedAboveTheReserve(RunIntoTheWire());
  EXPECT_EQ(Trips, 2);
}

// Goes deeper until `trips` trips were counted, or until stopRoom is left; the room left
// at each trip is recorded.
[[gnu::noinline, gnu::no_sanitize_address]] void RecurseThroughTrips(int trips, std::size_t stopRoom,
                                                                     std::vector<std::size_t>& roomAtTrips) {
  volatile char frame[kFrame];
  frame[0] = 1;
  asm volatile("" : : "r"(frame) : "memory");
  const std::size_t room = os2::StackRoomLeft();
  if (static_cast<int>(roomAtTrips.size()) < Trips) roomAtTrips.push_back(room);
  if (Trips >= trips || room <= stopRoom) return;
  RecurseThroughTrips(trips, stopRoom, roomAtTrips);
  frame[0] = 0;
}

// Laid again below each trip, the wire trips again each time the stack goes that much
// further, and never closer than 64 KiB to the end.
TEST_F(StackTripWire, LaidAgainTripsAgainFurtherDown) {
  constexpr std::size_t kAgain = 32 * KiB;
  Trips = 0;
  std::vector<std::size_t> rooms;
  rooms.reserve(16);
  ASSERT_TRUE(os2::ArmStackTripWire(kReserve, OnTrip, kAgain));
  RecurseThroughTrips(16, 16 * KiB, rooms);
  EXPECT_TRUE(os2::DisarmStackTripWire());
  ASSERT_GE(rooms.size(), 3u);
  EXPECT_LE(rooms.size(), kReserve / kAgain);
  EXPECT_GE(rooms[0], kReserve);
  for (std::size_t i = 1; i < rooms.size(); ++i) {
    EXPECT_LT(rooms[i], rooms[i - 1] - kAgain) << i;
    EXPECT_GE(rooms[i], 64 * KiB) << i;
  }
}

// Never set: it only keeps the compiler from seeing a recursion without end.
volatile bool Never = false;

// Goes down without end; only the way out ends it.
[[gnu::noinline, gnu::no_sanitize_address]] int RecurseForEver(int depth) {
  volatile char frame[kFrame];
  frame[0] = static_cast<char>(depth);
  asm volatile("" : : "r"(frame) : "memory");
  if (Never) return depth;
  return RecurseForEver(depth + 1) + frame[0];
}

// Once no further wire fits, a thread that goes on down leaves by the way out, from the
// code it was given (this test's own), and its stack is whole again afterwards.
TEST_F(StackTripWire, BelowTheLastWireTheThreadLeavesByTheWayOut) {
  Trips = 0;
  sigjmp_buf out;
  volatile bool left = false;
  ASSERT_TRUE(os2::ArmStackTripWire(kReserve, OnTrip, 32 * KiB));
  ASSERT_TRUE(os2::SetStackTripWayOut(&out, reinterpret_cast<const void*>(&RecurseForEver)));
  if (sigsetjmp(out, 1) == 0) {
    RecurseForEver(0);
  } else {
    left = true;
  }
  EXPECT_TRUE(os2::DisarmStackTripWire());
  EXPECT_TRUE(left);
  EXPECT_GE(Trips, 3);
  // Disarmed: the same depth is reached again without any trip.
  std::size_t room = 0;
  Tripped = false;
  const int before = Trips;
  Recurse(0, kReserve, room);
  EXPECT_EQ(Trips, before);
}

TEST_F(StackTripWire, AnUntouchedWireReportsNothing) {
  Tripped = false;
  ASSERT_TRUE(os2::ArmStackTripWire(kReserve, OnTrip));
  std::size_t room = 0;
  Recurse(0, os2::StackRoomLeft() - 16 * kFrame, room);
  EXPECT_FALSE(os2::DisarmStackTripWire());
  EXPECT_FALSE(Tripped);
}

TEST_F(StackTripWire, IsRefusedWhenTheReserveIsNotLeft) {
  EXPECT_FALSE(os2::ArmStackTripWire(os2::StackRoomLeft(), OnTrip));
  EXPECT_FALSE(os2::DisarmStackTripWire());
}

TEST(StackTripWireDeathTest, AnyOtherFaultStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        os2::ArmStackTripWire(kReserve, OnTrip);
        *static_cast<volatile int*>(nullptr) = 1;
      },
      "");
}

}  // namespace
