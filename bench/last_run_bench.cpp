// What the last-run file costs the time watcher: a pass asks every time event Check once,
// and each Check looks up the event's record. Measured with 2,000 and 20,000 time events:
// the first pass (every record appended) and an idle pass (every record looked up), each
// the best of a few. The cost of a pass should grow linearly with the number of events
// (ratio near 10), and an idle pass of 20,000 events should stay well inside the watcher's
// five seconds (target: at most 500 ms).
// Usage: last_run_bench [--short]   (--short: fewer idle passes)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/bench_support.h"
#include "base/clock.h"
#include "events/last_run_file_store.h"
#include "events/time_event.h"
#include "exec/command_list.h"

namespace {

constexpr double kTargetIdlePassMs = 500.0;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TPassCosts {
  double FirstMs;
  double IdleMs;
  std::uintmax_t FileSize;
};

double Pass(std::vector<std::unique_ptr<TTimeEvent>>& events, TLastRunStore& lastRuns) {
  const auto start = Clock::now();
  // As the time watcher's pass does, with the file kept open from the first Check to the last.
  const TLastRunPass keepOpen(lastRuns);
  for (auto& event : events) event->Check();
  return Milliseconds(Clock::now() - start);
}

TPassCosts Measure(const std::filesystem::path& dir, int count, int idlePasses) {
  SaveEvents = (dir / ("events-" + std::to_string(count) + ".las")).string();
  TLastRunFileStore lastRuns(SaveEvents);
  std::vector<std::unique_ptr<TTimeEvent>> events;
  events.reserve(count);
  for (int i = 0; i < count; ++i) {
    const std::string name = "TIME_EVENT_" + std::to_string(i);
    events.push_back(std::make_unique<TTimeEvent>(TTimeEvent::Kind::Every, name, 0, "", 0,
                                                  std::make_unique<TCommandList>(name), "12:00", lastRuns,
                                                  SystemClock()));
  }
  TPassCosts costs{};
  costs.FirstMs = Pass(events, lastRuns);
  costs.IdleMs = 1e12;
  for (int pass = 0; pass < idlePasses; ++pass) costs.IdleMs = std::min(costs.IdleMs, Pass(events, lastRuns));
  costs.FileSize = std::filesystem::file_size(SaveEvents);
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  const int idlePasses = bench::ShortRun(argc, argv) ? 3 : 10;
  bench::UseOwnNamespace("last-run-bench");
  ScreenOut = CharSetOf("");
  LogOut = CharSetOf("");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarvonel-last-run-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const TPassCosts small = Measure(dir, 2000, idlePasses);
  const TPassCosts large = Measure(dir, 20000, idlePasses);
  std::filesystem::remove_all(dir);

  for (const auto& [count, costs] : {std::pair{2000, small}, std::pair{20000, large}}) {
    std::printf("last_run_bench: %5d time events (%ju bytes): first pass %.1f ms, idle pass %.1f ms (%.2f us per event)\n",
                count, costs.FileSize, costs.FirstMs, costs.IdleMs, 1000.0 * costs.IdleMs / count);
  }
  std::printf("last_run_bench: 20,000 against 2,000 events: first pass x%.1f, idle pass x%.1f (linear: x10); "
              "idle pass of 20,000 %.1f ms (target at most %.0f ms): %s\n",
              large.FirstMs / small.FirstMs, large.IdleMs / small.IdleMs, large.IdleMs, kTargetIdlePassMs,
              large.IdleMs <= kTargetIdlePassMs ? "ok" : "ABOVE TARGET");
  return 0;
}
