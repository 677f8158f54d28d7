// Cross-process round trip through two named event semaphores (post, wait, reset), and a
// raw shared-memory futex ping-pong measured in the same run for comparison. Prints the
// median round trip of each and their ratio. Runs in a namespace of its own.
// Usage: sem_round_trip_bench [--short]

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "bench/bench_support.h"

using namespace os2;
using Clock = std::chrono::steady_clock;

namespace {

void Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// Raw ping-pong: each side sets the other's word, wakes it and sleeps on its own.
struct Words {
  std::atomic<std::uint32_t> ping;
  std::atomic<std::uint32_t> pong;
};

void Signal(std::atomic<std::uint32_t>& word) {
  word.store(1);
  Futex(&word, FUTEX_WAKE, INT_MAX);
}

void Await(std::atomic<std::uint32_t>& word) {
  while (word.load() == 0) Futex(&word, FUTEX_WAIT, 0);
  word.store(0);
}

double RawRoundTrip(int rounds) {
  auto* words = static_cast<Words*>(mmap(nullptr, sizeof(Words), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (words) Words{};
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < rounds; ++i) {
      Await(words->ping);
      Signal(words->pong);
    }
    _exit(0);
  }
  std::vector<double> samples;
  samples.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    Signal(words->ping);
    Await(words->pong);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  waitpid(child, nullptr, 0);
  munmap(words, sizeof(Words));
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
  std::vector<double> raw, named;
  for (int pass = 0; pass < 3; ++pass) {
    raw.push_back(RawRoundTrip(rounds));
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
