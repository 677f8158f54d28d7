// What the run history and the metrics cost a run of the real daemon. Two daemons side by
// side on the same two processors, each in a namespace and a temporary folder of its own,
// one with TARVONEL_HISTORY and TARVONEL_METRICS set, the other with neither. Each has the
// SEMAPHORE event PING, whose block ends by posting PONG. A client of each daemon posts
// PING and waits for PONG, back-to-back: a group runs one event at a time, so the end of
// each run (its record handed to the history writer, its counts to the metrics) lies inside
// the next round trip, and the median round trip is the cost of one run as a user sees it,
// from the trigger to the end of the run. The writer's own work on the database falls in
// it as far as it takes the processors from the run. Blocks of round trips alternate
// between the two daemons and the raw cross-process futex ping-pong, the floor of any
// trigger. Two blocks of the event: an EXEC of `true`, then the post (a run whose command
// has a status to record); the post alone (the cheapest run, where the record weighs most).
// Afterwards the database must hold every run made and the metrics file must count them,
// or the figures are of a daemon that recorded nothing, and the output says so.
// Usage: history_metrics_bench BIN_DIR [--short]
// (history_metrics_bench --trigger-client NAMESPACE is its own helper.)
// It prints figures and their ratios against the targets; it never passes or fails.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/daemon_process.h"
#include "bench/raw_ping_pong.h"
#include "bench/trigger_client.h"

namespace {

constexpr const char* kHistoryFile = "history.db";
constexpr const char* kMetricsFile = "metrics.prom";

std::string Events(const std::string& commands) {
  return std::string("EVENT STARTUP TYPE NONE\n  SEMAPHORE CREATE ") + bench::kPongName +
         "\nEND\nEVENT PING GROUP 1 TYPE SEMAPHORE " + bench::kPingName + "\n" + commands + "  SEMAPHORE POST " +
         bench::kPongName + "\nEND\n";
}

// One side: its daemon and the client attached to the daemon's namespace.
struct TSide {
  TSide(const std::string& bin, const std::string& events, const std::string& space, bool recorded)
      : Daemon(bin, events, Environment(space, recorded)), Client(space) {}
  // The daemon first, so that it is stopped by exittav, as a user stops it.
  ~TSide() {
    Daemon.Stop(60);
    Client.End();
  }
  TSide(const TSide&) = delete;
  TSide& operator=(const TSide&) = delete;

  static bench::TEnvironment Environment(const std::string& space, bool recorded) {
    bench::TEnvironment environment{{"TARVONEL_NAMESPACE", space}};
    // Relative names: the daemon runs in its own folder.
    if (recorded) {
      environment.emplace_back("TARVONEL_HISTORY", kHistoryFile);
      environment.emplace_back("TARVONEL_METRICS", kMetricsFile);
    }
    return environment;
  }

  void Block(int count) {
    for (const double micros : Client.Run(count)) {
      ++Triggers;
      if (micros < 0) {
        ++Lost;
      } else {
        Samples.push_back(micros);
      }
    }
  }

  bench::TDaemonProcess Daemon;
  bench::TriggerProcess Client;
  std::vector<double> Samples;
  long Triggers = 2;  // the client's first two, on connecting
  long Lost = 0;
};

// Runs of PING in the database and their commands that have a status; -1 when it cannot be read.
std::pair<long, long> RecordedRuns(const std::string& path) {
  sqlite3* db = nullptr;
  std::pair<long, long> counts{-1, -1};
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    const auto count = [&](const char* sql) {
      sqlite3_stmt* statement = nullptr;
      long value = -1;
      if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
      }
      sqlite3_finalize(statement);
      return value;
    };
    counts = {count("SELECT count(*) FROM runs WHERE event = 'PING'"),
              count("SELECT count(*) FROM commands JOIN runs ON commands.run = runs.id WHERE runs.event = 'PING'")};
  }
  sqlite3_close(db);
  return counts;
}

// The metrics file's count of ended runs of PING; -1 when it has none.
long CountedRuns(const std::string& path) {
  std::ifstream file(path);
  const std::string prefix = "tarvonel_event_runs_total{event=\"PING\",group=\"1\"} ";
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

void Print(const char* label, const std::vector<double>& samples, double raw) {
  const double median = bench::Median(samples);
  std::printf("  %-34s median %8.1f us   p99 %8.1f us   %6.1f x the raw round trip\n", label, median,
              bench::Percentile(samples, 0.99), median / raw);
}

void SideBySide(const std::string& bin, const char* title, const std::string& commands, int commandCount,
                bool shortRun) {
  // Short blocks, many of them, so that both daemons see the same moments of the machine.
  const int blocks = shortRun ? 60 : 400;
  const int perBlock = shortRun ? 10 : 20;
  const bench::TwoProcessors two;
  bench::RawPingPong raw;
  const std::string space = "history-metrics-bench-" + std::to_string(getpid());
  TSide on(bin, Events(commands), space + "-on", true);
  TSide off(bin, Events(commands), space + "-off", false);
  if (!raw.Ready() || !on.Client.Up() || !off.Client.Up()) {
    std::printf("%s: a daemon did not come up (or no raw ping-pong partner)\n", title);
    return;
  }
  std::vector<double> rawSamples;
  const auto rawBlock = [&] {
    for (int i = 0; i < perBlock; ++i) rawSamples.push_back(raw.RoundTrip());
  };
  const double onCpu = on.Daemon.CpuNanoseconds(), offCpu = off.Daemon.CpuNanoseconds();
  // Each of the three goes first, second and third in turn.
  for (int b = 0; b < blocks; ++b) {
    switch (b % 3) {
      case 0: rawBlock(); on.Block(perBlock); off.Block(perBlock); break;
      case 1: on.Block(perBlock); off.Block(perBlock); rawBlock(); break;
      default: off.Block(perBlock); rawBlock(); on.Block(perBlock); break;
    }
  }
  const double onCpuPerRun = (on.Daemon.CpuNanoseconds() - onCpu) / 1000 / static_cast<double>(on.Samples.size());
  const double offCpuPerRun = (off.Daemon.CpuNanoseconds() - offCpu) / 1000 / static_cast<double>(off.Samples.size());
  // The daemon writes what is queued before it ends; then the client may go.
  const bool stopped = on.Daemon.Stop(60);
  on.Client.End();
  const auto [runs, statuses] = RecordedRuns(on.Daemon.Directory() + "/" + kHistoryFile);
  const long counted = CountedRuns(on.Daemon.Directory() + "/" + kMetricsFile);

  std::printf("%s, back-to-back, two daemons side by side on %d processors (%zu and %zu runs):\n", title, two.Count(),
              on.Samples.size(), off.Samples.size());
  std::printf("  measured: from the post of the trigger semaphore to the reply the run posts last; the\n"
              "  group takes each trigger only once the run before it has ended (its record handed to the\n"
              "  history, its metrics counted); the floor is a raw futex round trip\n");
  if (on.Lost + off.Lost != 0) {
    std::printf("  %ld triggers went unanswered for %u ms\n", on.Lost + off.Lost, bench::kRoundTripLimit);
  }
  const bool complete =
      stopped && runs == on.Triggers && statuses == on.Triggers * commandCount && counted == on.Triggers;
  std::printf("  the daemon with them %s: %ld runs in its history (%ld command statuses), %ld in its metrics, "
              "for %ld triggers\n",
              complete ? "recorded every run" : "DID NOT RECORD EVERY RUN", runs, statuses, counted, on.Triggers);
  if (on.Samples.empty() || off.Samples.empty() || rawSamples.empty()) {
    std::printf("  no figures\n");
    return;
  }
  const double rawMedian = bench::Median(rawSamples);
  std::printf("  %-34s median %8.1f us   p99 %8.1f us\n", "raw futex round trip", rawMedian,
              bench::Percentile(rawSamples, 0.99));
  Print("run, history and metrics on", on.Samples, rawMedian);
  Print("run, history and metrics off", off.Samples, rawMedian);
  std::printf("  ratio on/off                       %8.2f (target at most 1.2)\n",
              bench::Median(on.Samples) / bench::Median(off.Samples));
  std::printf("  processor time of the daemon's threads a run (the history writer's included, the programs'\n"
              "  not): on %.1f us, off %.1f us, ratio %.2f\n",
              onCpuPerRun, offCpuPerRun, onCpuPerRun / offCpuPerRun);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--trigger-client") return bench::RunTriggerClient(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: history_metrics_bench BIN_DIR [--short]\n");
    return 2;
  }
  const bool shortRun = bench::ShortRun(argc, argv, 2);
  char* bin = realpath(argv[1], nullptr);
  if (bin == nullptr) {
    std::fprintf(stderr, "history_metrics_bench: no directory %s\n", argv[1]);
    return 2;
  }
  SideBySide(bin, "A run of EXEC true and a post", "  EXEC true\n", 1, shortRun);
  SideBySide(bin, "A run of a post alone", "", 0, shortRun);
  std::free(bin);
  return 0;
}
