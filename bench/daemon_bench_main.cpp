// Benchmarks of the whole daemon, run against the built tarvonel:
//   latency  - a client posts a SEMAPHORE event's semaphore and waits until the event's
//              first command has posted back; median and 99th percentile against the raw
//              cross-process round trip of the platform measured in the same run;
//   idle     - a daemon with 1,000 time events and 1,000 flag events that never fire:
//              CPU seconds per wall second; once more with a last-run file of 1 GiB
//              (two records, then zeros), which must cost no more.
// Usage: daemon_bench BIN_DIR [--short]
// They print figures; they never pass or fail.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/semaphore.h"
#include "bench/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Daemon {
  pid_t Pid = -1;
  std::string Dir;
};

// storeSize > 0: the last-run file holds the records of T0 and T1, then zeros up to that
// size (a damaged or hostile file).
Daemon StartDaemon(const std::string& bin, const std::string& events, std::uintmax_t storeSize = 0) {
  Daemon daemon;
  char pattern[] = "/tmp/tarvonel-bench-XXXXXX";
  daemon.Dir = mkdtemp(pattern);
  std::ofstream(daemon.Dir + "/events.tav") << events;
  if (storeSize > 0) {
    const std::string records("\x02\x00\x00\x00\x02T0\x00\x00\x00\x00\x02T1\x00\x00\x00\x00", 18);
    std::ofstream(daemon.Dir + "/events.las", std::ios::binary) << records;
    std::filesystem::resize_file(daemon.Dir + "/events.las", storeSize);
  }
  std::fflush(stdout);
  daemon.Pid = fork();
  if (daemon.Pid == 0) {
    if (chdir(daemon.Dir.c_str()) != 0) _exit(126);
    freopen("/dev/null", "w", stdout);
    const std::string program = bin + "/tarvonel";
    execl(program.c_str(), program.c_str(), "/saveevents=events.las", "/screenout=!", nullptr);
    _exit(127);
  }
  return daemon;
}

void StopDaemon(Daemon& daemon) {
  TEventSem exitSem;
  if (exitSem.Open("\\sem32\\Tarvonel\\External.Exit") == os2::NO_ERROR) exitSem.Post();
  waitpid(daemon.Pid, nullptr, 0);
  std::system(("rm -rf '" + daemon.Dir + "'").c_str());
}

bool OpenWhenThere(TEventSem& sem, const std::string& name) {
  for (int i = 0; i < 1000; ++i) {
    if (sem.Open(name) == os2::NO_ERROR) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The other side of the raw round trip, in its own process.
int Pong(int rounds) {
  TEventSem ping, pong;
  if (!OpenWhenThere(ping, "\\SEM32\\BENCH\\RAW.PING") || !OpenWhenThere(pong, "\\SEM32\\BENCH\\RAW.PONG")) return 1;
  for (int i = 0; i < rounds; ++i) {
    ping.Wait(os2::SEM_INDEFINITE_WAIT);
    ping.Reset();
    pong.Post();
  }
  return 0;
}

std::vector<double> RawRoundTrips(const char* self, int rounds) {
  TEventSem ping, pong;
  ping.Create("\\SEM32\\BENCH\\RAW.PING", 0, false);
  pong.Create("\\SEM32\\BENCH\\RAW.PONG", 0, false);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const std::string count = std::to_string(rounds);
    execl("/proc/self/exe", self, "--pong", count.c_str(), nullptr);
    _exit(127);
  }
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    ping.Post();
    pong.Wait(os2::SEM_INDEFINITE_WAIT);
    samples.push_back(Micros(Clock::now() - start));
    pong.Reset();
  }
  waitpid(child, nullptr, 0);
  return samples;
}

void Latency(const char* self, const std::string& bin, int rounds) {
  Daemon daemon = StartDaemon(bin,
                              "EVENT STARTUP TYPE NONE\n  SEMAPHORE CREATE \\SEM32\\BENCH\\PONG\nEND\n"
                              "EVENT PING GROUP 1 TYPE SEMAPHORE \\SEM32\\BENCH\\PING\n"
                              "  SEMAPHORE POST \\SEM32\\BENCH\\PONG\nEND\n");
  TEventSem ping, pong, running;
  if (!OpenWhenThere(pong, "\\SEM32\\BENCH\\PONG") || !OpenWhenThere(ping, "\\SEM32\\BENCH\\PING") ||
      !OpenWhenThere(running, "\\sem32\\Tarvonel\\External.Exit")) {
    std::printf("latency: the daemon did not come up\n");
    StopDaemon(daemon);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the watchers are resumed
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    pong.Reset();
    const auto start = Clock::now();
    ping.Post();
    if (pong.Wait(5000) != os2::NO_ERROR) {
      std::printf("latency: round %d timed out\n", i);
      break;
    }
    samples.push_back(Micros(Clock::now() - start));
  }
  StopDaemon(daemon);
  const auto raw = RawRoundTrips(self, rounds);
  if (samples.empty()) return;
  const double median = bench::Median(samples);
  const double rawMedian = bench::Median(raw);
  std::printf("trigger latency over %zu posts: median %.1f us, p99 %.1f us\n", samples.size(), median,
              bench::Percentile(samples, 0.99));
  std::printf("raw cross-process round trip: median %.1f us\n", rawMedian);
  std::printf("ratio median/raw: %.2f (target at most 5)\n", median / rawMedian);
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
  Daemon daemon = StartDaemon(bin, events.str(), storeSize);
  TEventSem running;
  if (!OpenWhenThere(running, "\\sem32\\Tarvonel\\External.Exit")) {
    std::printf("idle: the daemon did not come up\n");
    StopDaemon(daemon);
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpuStart = CpuSeconds(daemon.Pid);
  const auto wallStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds(daemon.Pid) - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  StopDaemon(daemon);
  const std::string store = storeSize == 0 ? "" : ", a last-run file of " + std::to_string(storeSize >> 20) + " MiB,";
  std::printf("idle cost with 1000 time and 1000 flag events%s over %.0f s: %.4f CPU s per wall s (target below 0.02)\n",
              store.c_str(), wall, cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--pong") return Pong(std::atoi(argv[2]));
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
  Latency(argv[0], bin, shortRun ? 200 : 1000);
  Idle(bin, shortRun ? 10 : 60, 0);
  Idle(bin, shortRun ? 10 : 60, std::uintmax_t{1} << 30);
  std::free(bin);
  return 0;
}
