// Named objects at scale: creating and then closing 1,000 and 10,000 named mutexes in one
// process. Prints the cost per object at both sizes, their ratio, and the memory that the
// namespace's table holds with 10,000 mutexes. Runs in a namespace of its own.
// Usage: sem_scale_bench [--short]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/sem_testing.h"
#include "bench/bench_support.h"

using namespace os2;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) names.push_back("\\sem32\\Tarvonel\\Events\\Event number " + std::to_string(i));
  return names;
}

// Nanoseconds per object for one create-all then close-all; memory after the creates.
double CreateThenClose(const std::vector<std::string>& names, std::uint64_t* memory) {
  std::vector<HMTX> handles(names.size(), 0);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (DosCreateMutexSem(names[i].c_str(), &handles[i], 0, 0) != NO_ERROR) {
      std::fprintf(stderr, "sem_scale_bench: create of %s failed\n", names[i].c_str());
      std::exit(1);
    }
  }
  const auto created = Clock::now();
  if (memory != nullptr) *memory = os2::sem_testing::NamespaceMemoryBytes();
  const auto resumed = Clock::now();
  for (const HMTX handle : handles) DosCloseMutexSem(handle);
  const auto end = Clock::now();
  const double ns = std::chrono::duration<double, std::nano>((created - start) + (end - resumed)).count();
  return ns / static_cast<double>(names.size());
}

}  // namespace

int main(int argc, char** argv) {
  const bool shortRun = bench::ShortRun(argc, argv);
  bench::UseOwnNamespace("bench");
  const int passes = shortRun ? 5 : 21;
  const auto small = Names(1000);
  const auto large = Names(10000);
  const std::uint64_t empty = os2::sem_testing::NamespaceMemoryBytes();
  std::uint64_t memory = 0;
  // A first pass of each size touches the table's pages; it is not counted.
  CreateThenClose(large, &memory);
  std::vector<double> smallCosts, largeCosts;
  for (int pass = 0; pass < passes; ++pass) {
    smallCosts.push_back(CreateThenClose(small, nullptr));
    largeCosts.push_back(CreateThenClose(large, nullptr));
  }
  const double smallCost = bench::Median(smallCosts);
  const double largeCost = bench::Median(largeCosts);
  std::printf("sem_scale_bench: create then close named mutexes, median of %d passes\n", passes);
  std::printf("   1,000 mutexes   %8.0f ns per object\n", smallCost);
  std::printf("  10,000 mutexes   %8.0f ns per object\n", largeCost);
  std::printf("  ratio 10,000/1,000  %5.2f (target <= 1.5)\n", largeCost / smallCost);
  std::printf("  namespace memory: %.1f KiB empty, %.1f KiB with 10,000 mutexes (%.0f bytes each)\n",
              static_cast<double>(empty) / 1024, static_cast<double>(memory) / 1024,
              static_cast<double>(memory - empty) / 10000);
  return 0;
}
