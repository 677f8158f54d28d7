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
#include <sched.h>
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
#include "os/semaphore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPingName = "\\SEM32\\BENCH\\PING";
constexpr const char* kPongName = "\\SEM32\\BENCH\\PONG";
constexpr const char* kExitName = "\\sem32\\Tarvonel\\External.Exit";
constexpr os2::ULONG kRoundTripLimit = 60000;  // a round trip that takes longer is lost

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

bool OpenWhenThere(TEventSem& sem, const std::string& name, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (sem.Open(name) != os2::NO_ERROR) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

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

// The client side of a trigger round trip: post PING, wait for the event's block to post
// PONG.
class Trigger {
 public:
  // Waits for the daemon to come up (start-up with 10,000 events takes a while) and makes
  // a first round trip, which also proves that the event runs.
  bool Connect() {
    if (!OpenWhenThere(Pong, kPongName, 120) || !OpenWhenThere(Ping, kPingName, 120)) return false;
    return RoundTrip() >= 0 && RoundTrip() >= 0;
  }

  // In microseconds; negative when the event did not answer in time.
  double RoundTrip() {
    Pong.Reset();
    const auto start = Clock::now();
    Ping.Post();
    if (Pong.Wait(kRoundTripLimit) != os2::NO_ERROR) return -1;
    return Micros(Clock::now() - start);
  }

 private:
  TEventSem Ping, Pong;
};

// A Trigger in a process of its own (this program started again with --trigger-client),
// attached to the namespace of one daemon, so that two daemons with namespaces of their
// own can be measured side by side. It answers blocks of round trips over a pipe, and
// stops its daemon when it ends.
class TriggerProcess {
 public:
  explicit TriggerProcess(const std::string& space) {
    // Close-on-exec, so that no client holds another's ends (or its own write end, which
    // would keep it from seeing the end of its input).
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    Pid = fork();
    if (Pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      execl("/proc/self/exe", "daemon_bench", "--trigger-client", space.c_str(), nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    Out = toChild[1];
    In = fromChild[0];
  }
  ~TriggerProcess() {
    if (Out >= 0) close(Out);  // the client stops its daemon and ends
    if (In >= 0) close(In);
    if (Pid > 0) waitpid(Pid, nullptr, 0);
  }
  TriggerProcess(const TriggerProcess&) = delete;
  TriggerProcess& operator=(const TriggerProcess&) = delete;

  // Whether the client connected to its daemon (it made its first round trips).
  bool Up() {
    double up = 0;
    return Pid > 0 && read(In, &up, sizeof up) == sizeof up && up > 0;
  }

  // Round trips in microseconds, negative for one that went unanswered; empty when the
  // client is gone.
  std::vector<double> Run(int count) {
    std::vector<double> micros(count, 0);
    if (Pid <= 0 || write(Out, &count, sizeof count) != sizeof count) return {};
    for (double& value : micros) {
      if (read(In, &value, sizeof value) != sizeof value) return {};
    }
    return micros;
  }

 private:
  pid_t Pid = -1;
  int Out = -1;
  int In = -1;
};

// The --trigger-client side: connects in its namespace, answers 1 (or -1 when the daemon
// did not come up), then a block of round trips for each count it reads; at the end of
// its input it posts the daemon's exit semaphore.
int TriggerClient(const char* space) {
  setenv("TARVONEL_NAMESPACE", space, 1);
  Trigger trigger;
  const double up = trigger.Connect() ? 1 : -1;
  if (write(1, &up, sizeof up) != sizeof up) return 1;
  int count = 0;
  while (read(0, &count, sizeof count) == sizeof count) {
    for (int i = 0; i < count; ++i) {
      const double micros = trigger.RoundTrip();
      if (write(1, &micros, sizeof micros) != sizeof micros) return 1;
    }
  }
  TEventSem exitSem;
  if (exitSem.Open(kExitName) == os2::NO_ERROR) exitSem.Post();
  return 0;
}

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
  // and the same two processors (the first two this program may use, as on a CI machine
  // of two cores), so that neither is favoured by where its threads happen to run.
  const int blocks = shortRun ? 100 : 1000;
  const int perBlock = shortRun ? 10 : 20;
  cpu_set_t allowed, two;
  CPU_ZERO(&two);
  const bool pinned = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
  for (int cpu = 0, taken = 0; pinned && cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &two);
    ++taken;
  }
  // Inherited by the daemons and the clients started below; this process gets its own back.
  if (pinned) sched_setaffinity(0, sizeof two, &two);
  struct Unpin {
    bool pinned;
    cpu_set_t allowed;
    ~Unpin() {
      if (pinned) sched_setaffinity(0, sizeof allowed, &allowed);
    }
  } unpin{pinned, allowed};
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
              kEvents, CPU_COUNT(&two), auto_.size(), off.size());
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
  if (argc == 3 && std::string(argv[1]) == "--trigger-client") return TriggerClient(argv[2]);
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
