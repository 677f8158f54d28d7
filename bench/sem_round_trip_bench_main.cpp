// Cross-process round trip through two named event semaphores (post, wait, reset), and a
// raw shared-memory futex ping-pong measured in the same run for comparison. Prints the
// median round trip of each and their ratio. Runs in a namespace of its own.
// Usage: sem_round_trip_bench [--short]

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "bench/bench_support.h"
#include "bench/raw_ping_pong.h"

using namespace os2;
using Clock = std::chrono::steady_clock;

namespace {

double RawRoundTrip(bench::RawPingPong& raw, int rounds) {
  std::vector<double> samples;
  samples.reserve(rounds);
  for (int i = 0; i < rounds; ++i) samples.push_back(raw.RoundTrip());
  return bench::Median(samples);
}

double NamedRoundTrip(int rounds) {
  HEV ping = 0, pong = 0;
  if (DosCreateEventSem("\\SEM32\\BENCH\\PING", &ping, 0, 0) != NO_ERROR ||
      DosCreateEventSem("\\SEM32\\BENCH\\PONG", &pong, 0, 0) != NO_ERROR) {
    std::fprintf(stderr, "sem_round_trip_bench: cannot create the semaphores\n");
    std::exit(1);
  }
  const pid_t child = fork();
  if (child == 0) {
    // The child attaches anew and opens the semaphores by name.
    HEV in = 0, out = 0;
    DosOpenEventSem("\\SEM32\\BENCH\\PING", &in);
    DosOpenEventSem("\\SEM32\\BENCH\\PONG", &out);
    ULONG count = 0;
    for (int i = 0; i < rounds; ++i) {
      DosWaitEventSem(in, SEM_INDEFINITE_WAIT);
      DosResetEventSem(in, &count);
      DosPostEventSem(out);
    }
    std::exit(0);
  }
  std::vector<double> samples;
  samples.reserve(rounds);
  ULONG count = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    DosPostEventSem(ping);
    DosWaitEventSem(pong, SEM_INDEFINITE_WAIT);
    DosResetEventSem(pong, &count);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  waitpid(child, nullptr, 0);
  DosCloseEventSem(ping);
  DosCloseEventSem(pong);
  return bench::Median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  const bool shortRun = bench::ShortRun(argc, argv);
  bench::UseOwnNamespace("bench");
  const int rounds = shortRun ? 3000 : 30000;
  // Alternate the two, so that both see the same machine.
  bench::RawPingPong partner;
  if (!partner.Ready()) {
    std::fprintf(stderr, "sem_round_trip_bench: no raw ping-pong partner\n");
    return 1;
  }
  std::vector<double> raw, named;
  for (int pass = 0; pass < 3; ++pass) {
    raw.push_back(RawRoundTrip(partner, rounds));
    named.push_back(NamedRoundTrip(rounds));
  }
  const double rawMedian = bench::Median(raw);
  const double namedMedian = bench::Median(named);
  std::printf("sem_round_trip_bench: %d round trips x 3 passes between two processes\n", rounds);
  std::printf("  raw futex ping-pong       median %8.2f us\n", rawMedian);
  std::printf("  named event semaphores    median %8.2f us\n", namedMedian);
  std::printf("  ratio named/raw           %8.2f (target <= 2)\n", namedMedian / rawMedian);
  return 0;
}
