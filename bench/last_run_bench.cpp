// What the last-run file costs the time watcher: one pass over 1,000 time events reads the
// record of each (a file of 1,000 records), and a run updates one record in place.
// Prints the time of a pass and of an update; a pass should stay well inside the
// watcher's five seconds (target: at most 200 ms).
// Usage: last_run_bench

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/settings.h"
#include "events/last_run.h"

namespace {

constexpr int kEvents = 1000;
constexpr int kRepeats = 5;
constexpr double kTargetPassMs = 200.0;

std::string EventName(int i) { return "TIME_EVENT_" + std::to_string(i); }

template <typename Work>
double BestMilliseconds(Work work) {
  double best = 1e12;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarvonel-last-run-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  SaveEvents = (dir / "events.las").string();
  for (int i = 0; i < kEvents; ++i) SaveLastRun(EventName(i), i);

  long long sum = 0;
  const double passMs = BestMilliseconds([&] {
    for (int i = 0; i < kEvents; ++i) sum += GetLastRun(EventName(i));
  });
  const double updateMs = BestMilliseconds([] { SaveLastRun(EventName(kEvents - 1), 12345); });
  const auto size = std::filesystem::file_size(SaveEvents);
  std::filesystem::remove_all(dir);

  const bool ok = passMs <= kTargetPassMs && sum > 0;
  std::printf("last_run_bench: %d records (%ju bytes): a pass of %d lookups %.2f ms, an update of the last "
              "record %.3f ms (target pass <= %.0f ms): %s\n",
              kEvents, static_cast<std::uintmax_t>(size), kEvents, passMs, updateMs, kTargetPassMs,
              ok ? "ok" : "ABOVE TARGET");
  return ok ? 0 : 1;
}
