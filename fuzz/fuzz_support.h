#pragma once
// What every fuzz target does once at start: its named objects go to a namespace of
// this process's own, and nothing it writes to the screen reaches the terminal (libFuzzer
// reports on standard error). A broken invariant ends the run as a crash, with its reason.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

inline void UseOwnNamespace() {
  const std::string ns = "fuzz-" + std::to_string(getpid());
  setenv("TARVONEL_NAMESPACE", ns.c_str(), 1);
}

inline void SilenceStandardOutput() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0 && null != 1) {
    dup2(null, 1);
    close(null);
  }
}

[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Broken(what);
}

}  // namespace fuzz_support
