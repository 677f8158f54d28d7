#pragma once
// What the benchmark programs share: the --short switch, a namespace of named objects of
// their own (so that a daemon that runs meanwhile is never touched), medians, and two
// processors shared by what is compared side by side.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// True when argument `position` is --short.
inline bool ShortRun(int argc, char** argv, int position = 1) {
  return argc > position && std::string(argv[position]) == "--short";
}

inline void UseOwnNamespace(const std::string& prefix) {
  setenv("TARVONEL_NAMESPACE", (prefix + "-" + std::to_string(getpid())).c_str(), 1);
}

// The value below which the fraction p of the samples lie (0.5: the median).
inline double Percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * (samples.size() - 1))];
}

inline double Median(std::vector<double> samples) { return Percentile(std::move(samples), 0.5); }

// While it lives, this process and the processes it starts meanwhile (which inherit it) run
// on the first two processors this process may use, as on a CI machine of two cores, so
// that of two daemons side by side neither is favoured by where its threads happen to run.
// The process gets its own processors back at the end.
class TwoProcessors {
 public:
  TwoProcessors() {
    CPU_ZERO(&Two);
    Pinned = sched_getaffinity(0, sizeof Allowed, &Allowed) == 0;
    for (int cpu = 0, taken = 0; Pinned && cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (!CPU_ISSET(cpu, &Allowed)) continue;
      CPU_SET(cpu, &Two);
      ++taken;
    }
    if (Pinned) Pinned = sched_setaffinity(0, sizeof Two, &Two) == 0;
  }
  ~TwoProcessors() {
    if (Pinned) sched_setaffinity(0, sizeof Allowed, &Allowed);
  }
  TwoProcessors(const TwoProcessors&) = delete;
  TwoProcessors& operator=(const TwoProcessors&) = delete;

  // How many processors the process runs on meanwhile.
  int Count() const { return Pinned ? CPU_COUNT(&Two) : CPU_COUNT(&Allowed); }

 private:
  cpu_set_t Allowed, Two;
  bool Pinned = false;
};

}  // namespace bench
