// What tavcheck's schedule costs: the tavcheck program run on 2,000 and 20,000 time events
// (half daily, half EVERY), each with its record in a last-run file written by the store's
// own code. Against each run with --next 5 an interleaved run with --next 0 reads, checks
// and explains the same file without playing the time watcher through; that is the floor,
// and what lies above it is the schedule. Its cost should grow linearly with the number
// of events (ratio near 10); the best of a few runs counts.
// Usage: tavcheck_bench BIN_DIR [--short]   (--short: fewer runs)

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/settings.h"
#include "bench/bench_support.h"
#include "events/last_run_file_store.h"

namespace {

using Clock = std::chrono::steady_clock;

// A minute number of January 2024, as the daemon counts them.
constexpr std::int32_t kJanuary2024 = 14726880;

struct TCosts {
  double FloorMs = 1e12;
  double FullMs = 1e12;
};

// Runs tavcheck in dir with its output thrown away; the wall time in milliseconds, or a
// negative number when it did not end with 0.
double RunTavcheck(const std::string& bin, const std::string& dir, const char* next) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const std::string program = bin + "/tavcheck";
    execl(program.c_str(), program.c_str(), "--events", "events.tav", "--last-run", "events.las", "--at",
          "2024-01-10 09:00", "--next", next, nullptr);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string MakeFiles(const std::filesystem::path& root, int count) {
  const std::filesystem::path dir = root / std::to_string(count);
  std::filesystem::create_directories(dir);
  std::ofstream events(dir / "events.tav");
  SaveEvents = (dir / "events.las").string();
  TLastRunFileStore lastRuns(SaveEvents);
  for (int i = 0; i < count; ++i) {
    const std::string name = "TIME_EVENT_" + std::to_string(i);
    char trigger[32];
    if (i % 2 == 0) {
      std::snprintf(trigger, sizeof trigger, "TIME %02d:%02d", i / 60 % 24, i % 60);
    } else {
      std::snprintf(trigger, sizeof trigger, "EVERY 00:%02d", 5 + i % 50);
    }
    events << "EVENT " << name << " TYPE " << trigger << "\n  ECHO \"" << i << "\"\nEND\n";
    lastRuns.SaveLastRun(name, kJanuary2024 + 8 * 24 * 60 + i % 1000);
  }
  return dir.string();
}

// Nothing when tavcheck failed.
std::optional<TCosts> Measure(const std::string& bin, const std::string& dir, int runs) {
  TCosts costs;
  for (int run = 0; run < runs; ++run) {
    const double floor = RunTavcheck(bin, dir, "0");
    const double full = RunTavcheck(bin, dir, "5");
    if (floor < 0 || full < 0) {
      std::fprintf(stderr, "tavcheck_bench: %s/tavcheck failed in %s\n", bin.c_str(), dir.c_str());
      return std::nullopt;
    }
    costs.FloorMs = std::min(costs.FloorMs, floor);
    costs.FullMs = std::min(costs.FullMs, full);
  }
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavcheck_bench BIN_DIR [--short]\n");
    return 2;
  }
  // Absolute, for tavcheck is started from the folder of its files.
  char* absolute = realpath(argv[1], nullptr);
  if (absolute == nullptr) {
    std::fprintf(stderr, "tavcheck_bench: no directory %s\n", argv[1]);
    return 2;
  }
  const std::string bin = absolute;
  std::free(absolute);
  const int runs = bench::ShortRun(argc, argv, 2) ? 3 : 7;
  bench::UseOwnNamespace("tavcheck-bench");
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tarvonel-tavcheck-bench-" + std::to_string(getpid()));
  const std::string small = MakeFiles(root, 2000);
  const std::string large = MakeFiles(root, 20000);
  const std::optional<TCosts> measuredSmall = Measure(bin, small, runs);
  const std::optional<TCosts> measuredLarge = measuredSmall ? Measure(bin, large, runs) : std::nullopt;
  std::filesystem::remove_all(root);
  if (!measuredLarge) return 1;
  const TCosts smallCosts = *measuredSmall, largeCosts = *measuredLarge;

  for (const auto& [count, costs] : {std::pair{2000, smallCosts}, std::pair{20000, largeCosts}}) {
    std::printf("tavcheck_bench: %5d time events: read and explained %.1f ms, with the schedule %.1f ms "
                "(the schedule %.1f ms, %.2f us per event)\n",
                count, costs.FloorMs, costs.FullMs, costs.FullMs - costs.FloorMs,
                1000.0 * (costs.FullMs - costs.FloorMs) / count);
  }
  std::printf("tavcheck_bench: 20,000 against 2,000 events: the schedule x%.1f, the whole run x%.1f (linear: x10)\n",
              (largeCosts.FullMs - largeCosts.FloorMs) / (smallCosts.FullMs - smallCosts.FloorMs),
              largeCosts.FullMs / smallCosts.FullMs);
  return 0;
}
