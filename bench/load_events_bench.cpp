// How reading the events file grows with its size: an events file of 10,000 events, each
// with a small command block and its own named mutex, against one of 1,000. Prints both
// times and their ratio; the reader should stay close to linear (ratio at most 12).
// Usage: load_events_bench [--short]   (--short: fewer loads of each file)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/settings.h"
#include "base/clock.h"
#include "config/load_events.h"
#include "events/last_run_file_store.h"
#include "bench/bench_support.h"

namespace {

constexpr double kTargetRatio = 12.0;

std::string EventsFile(int count) {
  std::string text = "; generated for the benchmark\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "EVENT BENCH" + n + " \"event " + n + "\" GROUP " + std::to_string(i % 256) + " PRIORITY " +
            std::to_string(i % 16) + " TYPE NONE\n";
    text += "  ECHO \"event " + n + " runs\" ; a comment\n";
    text += "  SEMAPHORE POST \\SEM32\\BENCH\\READY\n";
    text += "  DELAY 10\n";
    if (i % 10 == 0) text += "  REXX\n  say 'inline' " + n + "\n  return 1\n  XXER\n";
    text += "END\n\n";
  }
  return text;
}

// The best of a few loads, in seconds; the list and its mutexes are released each time.
double LoadSeconds(const std::string& file, int repeats) {
  double best = 1e9;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    TLastRunFileStore lastRuns(SaveEvents);
    const TReadResult read = LoadEvents(file, TReadOptions{.Clock = SystemClock(), .LastRuns = lastRuns});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bool shortRun = bench::ShortRun(argc, argv);
  const int repeats = shortRun ? 3 : 7;
  bench::UseOwnNamespace("bench");
  // The reader is measured, not the console: the log lines are built but not written.
  ScreenOut = CharSetOf("");
  LogOut = CharSetOf("");

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / (std::string("tarvonel-") + std::getenv("TARVONEL_NAMESPACE"));
  std::filesystem::create_directories(dir);
  const std::string small = (dir / "small.tav").string();
  const std::string large = (dir / "large.tav").string();
  std::ofstream(small) << EventsFile(1000);
  std::ofstream(large) << EventsFile(10000);

  const double smallSeconds = LoadSeconds(small, repeats);
  const double largeSeconds = LoadSeconds(large, repeats);
  std::filesystem::remove_all(dir);

  const double ratio = largeSeconds / smallSeconds;
  std::printf("load_events_bench: 1,000 events %.2f ms, 10,000 events %.2f ms, ratio %.1f (target <= %.0f): %s\n",
              smallSeconds * 1e3, largeSeconds * 1e3, ratio, kTargetRatio, ratio <= kTargetRatio ? "ok" : "ABOVE TARGET");
  return 0;
}
