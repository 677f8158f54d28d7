// How much EXEC adds to starting a program, alone and from several groups at once: W
// threads that each run N EXECs of `true` (the whole EXEC path with its log lines) against
// W shell loops in parallel that each run `sh -c true` N times, for W = 1, 4 and 16, with
// programs as child processes and as sessions. The two sides alternate, round after round,
// in one run, so that both see the same machine; each figure is the median of the rounds.
// Prints the figures and the ratios against the targets.
// Usage: exec_bench [--short]

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "exec/exec_manager.h"
#include "exec/exec_program.h"
#include "os/semaphore.h"
#include "os/thread.h"
#include "platform/os2.h"
#include "bench/bench_support.h"

namespace {

const char* const kStopSemName = "\\sem32\\Tarvonel\\exit.manager";
constexpr int kWidths[] = {1, 4, 16};

// Runs its work on a thread of the platform, as a group thread runs its events.
class TWorker final : public TThread {
 public:
  explicit TWorker(std::function<void()> work) : TThread(20480), Work(std::move(work)) {}
  ~TWorker() override { WaitFor(); }
  void Execute() override { Work(); }

 private:
  std::function<void()> Work;
};

// Wall seconds until `width` threads that each do `work` have all finished.
double Parallel(int width, const std::function<void()>& work) {
  std::vector<std::unique_ptr<TWorker>> workers;
  for (int i = 0; i < width; ++i) workers.push_back(std::make_unique<TWorker>(work));
  const auto start = std::chrono::steady_clock::now();
  for (auto& worker : workers) worker->Resume();
  for (auto& worker : workers) worker->WaitFor();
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

struct TSamples {
  std::vector<double> Shell, Exec;
};

}  // namespace

int main(int argc, char** argv) {
  const bool shortRun = bench::ShortRun(argc, argv);
  const int count = shortRun ? 100 : 400;
  const int rounds = shortRun ? 3 : 7;

  bench::UseOwnNamespace("exec-bench");
  // The log lines go where a daemon's output usually goes: away from the terminal.
  std::FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDOUT_FILENO);
  close(devNull);
  unsetenv("COMSPEC");

  std::fprintf(report, "exec_bench: %d programs per loop or thread, median of %d rounds\n", count, rounds);
  for (const bool sessions : {false, true}) {
    ResetSettings();
    ExternalSessions = sessions;
    TEventSem stop;
    stop.Create(kStopSemName, 0, false);
    StartExecManager(kStopSemName);
    std::vector<TSamples> samples(std::size(kWidths));
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t w = 0; w < std::size(kWidths); ++w) {
        const auto shell = [&] { samples[w].Shell.push_back(Parallel(kWidths[w], [&] { ShellLoop(count); })); };
        const auto exec = [&] { samples[w].Exec.push_back(Parallel(kWidths[w], [&] { Execs(count); })); };
        // Which side goes first changes every round.
        if (round % 2 == 0) {
          shell();
          exec();
        } else {
          exec();
          shell();
        }
      }
    }
    stop.Post();
    StopExecManager();
    const char* mode = sessions ? "session" : "child";
    const double target = sessions ? 2.0 : 1.3;
    for (std::size_t w = 0; w < std::size(kWidths); ++w) {
      const double shell = bench::Median(samples[w].Shell);
      const double exec = bench::Median(samples[w].Exec);
      std::fprintf(report,
                   "  %-7s %2d at once: shell loops %8.1f us/program   EXEC %8.1f us/program   ratio %.2f "
                   "(target <= %.1f)\n",
                   mode, kWidths[w], shell * 1e6 / count, exec * 1e6 / count, exec / shell, target);
    }
  }
  std::fclose(report);
  return 0;
}
