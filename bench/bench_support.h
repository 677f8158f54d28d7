#pragma once
// What the benchmark programs share: the --short switch, a namespace of named objects of
// their own (so that a daemon that runs meanwhile is never touched), and medians.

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

}  // namespace bench
