// What the run history costs a group thread, and how fast its writer empties the queue.
// A run here is the beginning and the end of a block of three commands with a status
// (as three EXECs would give), without the programs themselves: the figure is the time a
// group thread spends on the run's record (with the history against without), which must
// stay far below the cost of starting even one program (exec_bench: about a millisecond).
// Then the writer's throughput, from its start to the last run written (a bound below):
// runs per second written to a database in a temporary folder, against the bursts of runs
// that would fill its queue (1,024 runs).
// Usage: history_bench [--short]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "events/event.h"
#include "events/history_observer.h"
#include "events/run_end.h"
#include "history/history_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

class TStatusCommand : public TCommand {
 public:
  explicit TStatusCommand(const char* text) : Text(text) {}
  TCommandStatus Execute() override { return {true, 0, Text}; }

 private:
  const char* Text;
};

std::unique_ptr<TNoneEvent> Event() {
  auto commands = std::make_unique<TCommandList>("NIGHTLY");
  for (const char* text : {"backup --all /srv", "rotate-logs /var/log/app", "report --mail ops"}) {
    commands->Items.push_back(std::make_unique<TStatusCommand>(text));
  }
  return std::make_unique<TNoneEvent>("NIGHTLY", 3, "", 0, std::move(commands), TNamedObjects::NotMade);
}

// Nanoseconds per run, the median of a few rounds of count runs.
double PerRun(const TRunEndOptions& options, TCommandList& commands, const TEvent& event, int count) {
  std::vector<double> rounds;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) EndRun(event, BeginRun(event, "SEMAPHORE", options), commands.Execute(), options);
    rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count);
  }
  return bench::Median(rounds);
}

}  // namespace

int main(int argc, char** argv) {
  bench::UseOwnNamespace("history-bench");
  const int count = bench::ShortRun(argc, argv) ? 1000 : 20000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("history-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto event = Event();
  TCommandList& commands = *event->Commands;

  const double without = PerRun(TRunEndOptions{}, commands, *event, count);
  double with = 0;
  double writtenPerSecond = 0;
  {
    // Large enough that no run is dropped while the rounds hand runs over faster than a disk takes them.
    THistoryWriter writer({.Path = (dir / "cost.db").string(), .Days = 30, .Capacity = 5u * static_cast<std::size_t>(count)},
                          [](std::string_view text) { std::fprintf(stderr, "history: %.*s\n", int(text.size()), text.data()); });
    THistoryObserver observer(writer);
    TRunEndOptions options;
    options.Observers.push_back(&observer);
    const auto start = Clock::now();
    writer.Resume();
    with = PerRun(options, commands, *event, count);
    writer.Stop();
    writer.WaitFor();
    writtenPerSecond = 5.0 * count / std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::printf("history_bench: the beginning and end of a run cost the group thread %.0f ns with the history, "
              "%.0f ns without: %.0f ns more a run (compare exec_bench's cost of one EXEC)\n",
              with, without, with - without);
  std::printf("history_bench: the writer writes at least %.0f runs per second of 3 commands each (queue: 1,024 runs)\n",
              writtenPerSecond);
  std::filesystem::remove_all(dir);
  return 0;
}
