// How the costs of the real daemon grow with the number of its events:
//   start-up and stop - tarvonel started on a generated events file of 2,000 or of 20,000
//     time events, with no last-run file, and stopped with exittav as soon as its stop
//     semaphore exists; timed from the start of the process to its end, the two sizes
//     alternating round after round (target: 20,000 at most 12 times 2,000);
//   idle - a daemon with 10,000 time events and 10,000 flag events that never fire, once
//     the time watcher has written the record of every time event: CPU seconds per wall
//     second over some seconds (target: below 0.02).
// Usage: scale_bench BIN_DIR [--short]
// It prints figures and their ratios against the targets; it never passes or fails.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/daemon_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartupSmall = 2000;
constexpr int kStartupLarge = 20000;
constexpr double kStartupTarget = 12.0;
constexpr int kIdleEvents = 10000;  // of each kind
constexpr double kIdleTarget = 0.02;
constexpr int kUpSeconds = 300;     // a start-up that takes longer is reported as failed

// Time events whose start lies on weekday 9, days ahead: they never fire.
std::string TimeEvents(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "EVENT T" + std::to_string(i) + " GROUP 1 TYPE TIME 9.03:00\n  ECHO \"t\"\nEND\n";
  return text;
}

// Flag events whose files never exist.
std::string FlagEvents(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "EVENT F" + std::to_string(i) + " GROUP 2 TYPE FLAG absent" + std::to_string(i) + ".flg\n  ECHO \"f\"\nEND\n";
  }
  return text;
}

// Seconds from start to end, or a negative number when the daemon did not come up or end.
double StartAndStop(const std::string& bin, const std::string& events) {
  bench::TDaemonProcess daemon(bin, events);
  if (!daemon.WaitUntilUp(kUpSeconds) || !daemon.Stop(kUpSeconds)) return -1;
  return daemon.LifeSeconds();
}

void StartupAndStop(const std::string& bin, int rounds) {
  const std::string small = TimeEvents(kStartupSmall);
  const std::string large = TimeEvents(kStartupLarge);
  std::vector<double> smallSeconds, largeSeconds;
  for (int round = 0; round < rounds; ++round) {
    // Which size goes first changes every round.
    for (int turn = 0; turn < 2; ++turn) {
      const bool largeTurn = (turn + round) % 2 == 1;
      const double seconds = StartAndStop(bin, largeTurn ? large : small);
      if (seconds < 0) {
        std::printf("start-up and stop: the daemon with %d time events did not come up and end\n",
                    largeTurn ? kStartupLarge : kStartupSmall);
        return;
      }
      (largeTurn ? largeSeconds : smallSeconds).push_back(seconds);
    }
  }
  const double smallMedian = bench::Median(smallSeconds);
  const double largeMedian = bench::Median(largeSeconds);
  std::printf("start-up and stop, median of %d: %d time events %.3f s, %d time events %.3f s, ratio %.1f "
              "(target at most %.0f)\n",
              rounds, kStartupSmall, smallMedian, kStartupLarge, largeMedian, largeMedian / smallMedian, kStartupTarget);
}

// The count of records in the last-run file; -1 while it cannot be read.
std::int64_t StoredRecords(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char count[4];
  if (!in.read(reinterpret_cast<char*>(count), sizeof count)) return -1;
  return static_cast<std::int32_t>(count[0] | count[1] << 8 | count[2] << 16 | static_cast<unsigned>(count[3]) << 24);
}

void Idle(const std::string& bin, int seconds) {
  bench::TDaemonProcess daemon(bin, TimeEvents(kIdleEvents) + FlagEvents(kIdleEvents));
  if (!daemon.WaitUntilUp(kUpSeconds)) {
    std::printf("idle: the daemon did not come up\n");
    return;
  }
  // The first pass of the time watcher writes a record for every time event; it is
  // start-up work, not idling.
  const std::string store = daemon.Directory() + "/events.las";
  const auto until = Clock::now() + std::chrono::seconds(kUpSeconds);
  while (StoredRecords(store) < kIdleEvents) {
    if (Clock::now() > until) {
      std::printf("idle: the time watcher did not finish its first pass\n");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double cpuStart = daemon.CpuSeconds();
  const auto wallStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = daemon.CpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  std::printf("idle cost with %d time and %d flag events over %.0f s: %.4f CPU s per wall s, ratio %.2f "
              "(target below %.2f)\n",
              kIdleEvents, kIdleEvents, wall, cpu / wall, cpu / wall / kIdleTarget, kIdleTarget);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scale_bench BIN_DIR [--short]\n");
    return 2;
  }
  const bool shortRun = bench::ShortRun(argc, argv, 2);
  char* bin = realpath(argv[1], nullptr);
  if (bin == nullptr) {
    std::fprintf(stderr, "scale_bench: no directory %s\n", argv[1]);
    return 2;
  }
  bench::UseOwnNamespace("scale-bench");
  StartupAndStop(bin, shortRun ? 3 : 7);
  Idle(bin, shortRun ? 10 : 60);
  std::free(bin);
  return 0;
}
