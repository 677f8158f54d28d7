// How much EXEC adds to starting a program: N EXECs of `true` (the whole EXEC path with
// its log lines) against a shell loop that runs `sh -c true` N times, side by side in one
// run, with programs as child processes and as sessions. Prints the figures and ratios.
// Usage: exec_bench [--short]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "base/settings.h"
#include "exec/exec_manager.h"
#include "exec/exec_program.h"
#include "os/semaphore.h"
#include "platform/os2.h"
#include "bench/bench_support.h"

namespace {

const char* const kStopSemName = "\\sem32\\Tarvonel\\exit.manager";

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ShellLoop(int count) {
  const std::string script = "i=0; while [ $i -lt " + std::to_string(count) + " ]; do sh -c true; i=$((i+1)); done";
  std::string args = "/bin/sh";
  args.push_back('\0');
  args += "/c" + script;
  args.append(2, '\0');
  os2::RESULTCODES result{};
  os2::DosExecPgm(nullptr, 0, os2::EXEC_SYNC, args.c_str(), nullptr, &result, "/bin/sh");
}

void Execs(int count) {
  for (int i = 0; i < count; ++i) ExecuteCommandLine("true");
}

}  // namespace

int main(int argc, char** argv) {
  const bool shortRun = bench::ShortRun(argc, argv);
  const int count = shortRun ? 200 : 1000;
  const int runs = 3;  // best of three: one run alone is at the mercy of a busy machine

  bench::UseOwnNamespace("exec-bench");
  // The log lines go where a daemon's output usually goes: away from the terminal.
  std::FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDOUT_FILENO);
  close(devNull);
  unsetenv("COMSPEC");

  std::fprintf(report, "exec_bench: %d programs per run, best of %d\n", count, runs);
  for (const bool sessions : {false, true}) {
    ResetSettings();
    ExternalSessions = sessions;
    TEventSem stop;
    stop.Create(kStopSemName, 0, false);
    StartExecManager(kStopSemName);
    double shell = 0;
    double exec = 0;
    // Alternate the two so that both see the same machine.
    for (int i = 0; i < runs; ++i) {
      const double s = Seconds([&] { ShellLoop(count); });
      const double e = Seconds([&] { Execs(count); });
      shell = i == 0 ? s : std::min(shell, s);
      exec = i == 0 ? e : std::min(exec, e);
    }
    stop.Post();
    StopExecManager();
    const char* mode = sessions ? "session" : "child";
    std::fprintf(report, "  %-7s  shell loop %8.1f us/program   EXEC %8.1f us/program   ratio %.2f (target <= %.1f)\n",
                 mode, shell * 1e6 / count, exec * 1e6 / count, exec / shell, sessions ? 2.0 : 1.3);
  }
  std::fclose(report);
  return 0;
}
