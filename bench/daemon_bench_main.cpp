// Benchmarks of the whole daemon, run against the built tarvonel:
//   trigger - a client posts a SEMAPHORE event's semaphore; the first command of the
//             event's block posts a second semaphore, on which the client waits. Blocks of
//             such round trips alternate with blocks of a raw cross-process futex
//             ping-pong, so that both see the same machine: back-to-back and with the
//             daemon idle 50 ms before each trigger, with 10 SEMAPHORE events and with
//             10,000 (the posted one is the last of the list);
//   waitv   - two daemons side by side, each with 1,000 SEMAPHORE events and its own
//             namespace, one with TARVONEL_FUTEX_WAITV=off: blocks of trigger round trips
//             alternate between them; the ratio of their medians against its target;
//   idle    - a daemon with 1,000 time events and 1,000 flag events that never fire:
//             CPU seconds per wall second; once more with a last-run file of 1 GiB (two
//             records, then zeros), which must cost no more.
// The daemon writes its messages to a log file and its screen output to /dev/null.
// Usage: daemon_bench BIN_DIR [--short]
// (daemon_bench --trigger-client NAMESPACE is its own helper for the waitv case.)
// It prints figures and their ratios against the targets; it never passes or fails.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/raw_ping_pong.h"
#include "bench/trigger_client.h"
#include "os/semaphore.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::kPingName;
using bench::kPongName;
using bench::kRoundTripLimit;
using bench::OpenWhenThere;
using bench::Trigger;
using bench::TriggerProcess;
constexpr const char* kExitName = bench::kDaemonExitName;

class Daemon {
 public:
  // storeSize > 0: the last-run file holds the records of T0 and T1, then zeros up to
  // that size (a damaged or hostile file).
  // environment: variables set for the daemon alone (a namespace of its own, settings).
  Daemon(const std::string& bin, const std::string& events, std::uintmax_t storeSize = 0,
         const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    char pattern[] = "/tmp/tarvonel-bench-XXXXXX";
    Dir = mkdtemp(pattern);
    std::ofstream(Dir + "/events.tav") << events;
    if (storeSize > 0) {
      const std::string records("\x02\x00\x00\x00\x02T0\x00\x00\x00\x00\x02T1\x00\x00\x00\x00", 18);
      std::ofstream(Dir + "/events.las", std::ios::binary) << records;
      std::filesystem::resize_file(Dir + "/events.las", storeSize);
    }
    std::fflush(nullptr);
    Pid = fork();
    if (Pid == 0) {
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      const std::string program = bin + "/tarvonel";
      execl(program.c_str(), program.c_str(), "/saveevents=events.las", "/log=tarvonel.log", nullptr);
      _exit(127);
    }
  }

  ~Daemon() {
    TEventSem exitSem;
    if (exitSem.Open(kExitName) == os2::NO_ERROR) {
      exitSem.Post();
    } else {
      kill(Pid, SIGTERM);
    }
    waitpid(Pid, nullptr, 0);
    std::system(("rm -rf '" + Dir + "'").c_str());
  }

  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  pid_t Process() const { return Pid; }

 private:
  pid_t Pid = -1;
  std::string Dir;
};

struct Samples {
  std::vector<double> Raw, Daemon;
};

// Alternates blocks of raw and daemon round trips, the raw block first in every other
// one, pausing `gap` before each round trip.
Samples Interleaved(bench::RawPingPong& raw, Trigger& trigger, int blocks, int perBlock, Clock::duration gap) {
  Samples samples;
  const auto rawBlock = [&] {
    for (int i = 0; i < perBlock; ++i) {
      std::this_thread::sleep_for(gap);
      samples.Raw.push_back(raw.RoundTrip());
    }
  };
  const auto daemonBlock = [&] {
    for (int i = 0; i < perBlock; ++i) {
      std::this_thread::sleep_for(gap);
      const double micros = trigger.RoundTrip();
      if (micros < 0) {
        std::printf("  a trigger went unanswered for %u ms\n", kRoundTripLimit);
        continue;
      }
      samples.Daemon.push_back(micros);
    }
  };
  for (int block = 0; block < blocks; ++block) {
    if (block % 2 == 0) rawBlock();
    daemonBlock();
    if (block % 2 != 0) rawBlock();
  }
  return samples;
}

// Prints the case and answers the daemon's median (0 when there is none).
double Report(const char* title, const Samples& samples, double target) {
  std::printf("%s (%zu round trips each side):\n", title, samples.Raw.size());
  if (samples.Daemon.empty() || samples.Raw.empty()) {
    std::printf("  no figures\n");
    return 0;
  }
  const double raw = bench::Median(samples.Raw);
  const double daemon = bench::Median(samples.Daemon);
  std::printf("  raw futex round trip    median %8.1f us   p99 %8.1f us\n", raw, bench::Percentile(samples.Raw, 0.99));
  std::printf("  daemon round trip       median %8.1f us   p99 %8.1f us\n", daemon,
              bench::Percentile(samples.Daemon, 0.99));
  std::printf("  ratio daemon/raw        %8.2f (target at most %.0f)\n", daemon / raw, target);
  return daemon;
}

std::string SemaphoreEvents(int count) {
  std::ostringstream events;
  events << "EVENT STARTUP TYPE NONE\n  SEMAPHORE CREATE " << kPongName << "\nEND\n";
  for (int i = 0; i + 1 < count; ++i)
    events << "EVENT QUIET" << i << " GROUP 1 TYPE SEMAPHORE \\SEM32\\BENCH\\QUIET." << i << "\n  ECHO \"q\"\nEND\n";
  events << "EVENT PING GROUP 1 TYPE SEMAPHORE " << kPingName << "\n  SEMAPHORE POST " << kPongName << "\nEND\n";
  return events.str();
}

struct Sizes {
  int Blocks;
  int PerBlock;
  int IdleBlocks;
  int IdlePerBlock;
};

// Answers the back-to-back median with `events` SEMAPHORE events (0 when there is none).
double TriggerCases(const std::string& bin, bench::RawPingPong& raw, int events, const Sizes& sizes, bool idleCase) {
  Daemon daemon(bin, SemaphoreEvents(events));
  Trigger trigger;
  if (!trigger.Connect()) {
    std::printf("trigger with %d events: the daemon did not come up\n", events);
    return 0;
  }
  const std::string title = std::to_string(events) + " SEMAPHORE events";
  const Samples busy = Interleaved(raw, trigger, sizes.Blocks, sizes.PerBlock, Clock::duration::zero());
  const double median = Report((title + ", back-to-back").c_str(), busy, 4);
  if (idleCase) {
    const Samples idle =
        Interleaved(raw, trigger, sizes.IdleBlocks, sizes.IdlePerBlock, std::chrono::milliseconds(50));
    Report((title + ", idle 50 ms before each trigger").c_str(), idle, 5);
  }
  return median;
}

void Triggers(const std::string& bin, bool shortRun) {
  bench::RawPingPong raw;
  if (!raw.Ready()) {
    std::printf("trigger: no raw ping-pong partner\n");
    return;
  }
  const Sizes sizes = shortRun ? Sizes{10, 200, 4, 10} : Sizes{20, 1000, 10, 40};
  const double few = TriggerCases(bin, raw, 10, sizes, true);
  const double many = TriggerCases(bin, raw, 10000, sizes, !shortRun);
  if (few > 0 && many > 0)
    std::printf("ratio of the back-to-back medians, 10,000 events/10 events: %.2f (target at most 1.5)\n", many / few);
}

// Two daemons with 1,000 SEMAPHORE events each, one of them with TARVONEL_FUTEX_WAITV=off;
// blocks of round trips alternate between them (which one goes first alternates too).
void FutexWaitvSideBySide(const std::string& bin, bool shortRun) {
  constexpr int kEvents = 1000;
  // Short blocks, many of them, so that both daemons see the same moments of the machine;
  // and the same two processors, so that neither is favoured by where its threads run.
  const int blocks = shortRun ? 100 : 1000;
  const int perBlock = shortRun ? 10 : 20;
  const bench::TwoProcessors two;
  const std::string space = "bench-" + std::to_string(getpid());
  Daemon vectored(bin, SemaphoreEvents(kEvents), 0, {{"TARVONEL_NAMESPACE", space + "-auto"}});
  Daemon plain(bin, SemaphoreEvents(kEvents), 0,
               {{"TARVONEL_NAMESPACE", space + "-off"}, {"TARVONEL_FUTEX_WAITV", "off"}});
  TriggerProcess withWaitv(space + "-auto");
  TriggerProcess withoutWaitv(space + "-off");
  if (!withWaitv.Up() || !withoutWaitv.Up()) {
    std::printf("futex_waitv side by side: a daemon did not come up\n");
    return;
  }
  std::vector<double> auto_, off;
  int lost = 0;
  const auto block = [&](TriggerProcess& client, std::vector<double>& into) {
    for (const double micros : client.Run(perBlock)) {
      if (micros < 0) ++lost;
      else into.push_back(micros);
    }
  };
  for (int b = 0; b < blocks; ++b) {
    if (b % 2 == 0) block(withWaitv, auto_);
    block(withoutWaitv, off);
    if (b % 2 != 0) block(withWaitv, auto_);
  }
  std::printf("%d SEMAPHORE events, back-to-back, two daemons side by side on %d processors (%zu and %zu round trips):\n",
              kEvents, two.Count(), auto_.size(), off.size());
  if (lost != 0) std::printf("  %d triggers went unanswered for %u ms\n", lost, kRoundTripLimit);
  if (auto_.empty() || off.empty()) {
    std::printf("  no figures\n");
    return;
  }
  const double a = bench::Median(auto_), o = bench::Median(off);
  std::printf("  TARVONEL_FUTEX_WAITV unset  median %8.1f us   p99 %8.1f us\n", a, bench::Percentile(auto_, 0.99));
  std::printf("  TARVONEL_FUTEX_WAITV=off    median %8.1f us   p99 %8.1f us\n", o, bench::Percentile(off, 0.99));
  std::printf("  ratio off/unset             %8.2f (target at most 1.3)\n", o / a);
}

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

void Idle(const std::string& bin, int seconds, std::uintmax_t storeSize) {
  std::ostringstream events;
  // Weekday 9 lies days ahead, and the flag files never exist: nothing ever fires.
  for (int i = 0; i < 1000; ++i) events << "EVENT T" << i << " GROUP 1 TYPE TIME 9.03:00\n  ECHO \"t\"\nEND\n";
  for (int i = 0; i < 1000; ++i) events << "EVENT F" << i << " GROUP 2 TYPE FLAG absent" << i << ".flg\n  ECHO \"f\"\nEND\n";
  Daemon daemon(bin, events.str(), storeSize);
  TEventSem running;
  if (!OpenWhenThere(running, kExitName, 60)) {
    std::printf("idle: the daemon did not come up\n");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpuStart = CpuSeconds(daemon.Process());
  const auto wallStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds(daemon.Process()) - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  const std::string store = storeSize == 0 ? "" : ", a last-run file of " + std::to_string(storeSize >> 20) + " MiB,";
  std::printf("idle cost with 1000 time and 1000 flag events%s over %.0f s: %.4f CPU s per wall s (target below 0.02)\n",
              store.c_str(), wall, cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--trigger-client") return bench::RunTriggerClient(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: daemon_bench BIN_DIR [--short]\n");
    return 2;
  }
  const bool shortRun = bench::ShortRun(argc, argv, 2);
  char* bin = realpath(argv[1], nullptr);
  if (bin == nullptr) {
    std::fprintf(stderr, "daemon_bench: no directory %s\n", argv[1]);
    return 2;
  }
  bench::UseOwnNamespace("bench");
  Triggers(bin, shortRun);
  FutexWaitvSideBySide(bin, shortRun);
  Idle(bin, shortRun ? 10 : 60, 0);
  Idle(bin, shortRun ? 10 : 60, std::uintmax_t{1} << 30);
  std::free(bin);
  return 0;
}
