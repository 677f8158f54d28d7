#pragma once
// The real daemon for the benchmarks that measure it from outside: tarvonel started in a
// scratch directory of its own on a given events file, its screen output thrown away and
// its log in a file there, and what can be read about it meanwhile (its CPU time, whether
// its stop semaphore exists). Variables given for its environment (a namespace of its own,
// settings) hold for it and for the exittav that stops it. The destructor stops it with
// exittav (or a signal) and removes the directory.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "os/semaphore.h"

namespace bench {

inline constexpr const char* kExternalExitName = "\\sem32\\Tarvonel\\External.Exit";

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

class TDaemonProcess {
 public:
  TDaemonProcess(const std::string& bin, const std::string& events, TEnvironment environment = {})
      : Bin(bin), Environment(std::move(environment)) {
    char pattern[] = "/tmp/tarvonel-bench-XXXXXX";
    Dir = mkdtemp(pattern);
    std::ofstream(Dir + "/events.tav") << events;
    std::fflush(nullptr);
    Started = std::chrono::steady_clock::now();
    Pid = fork();
    if (Pid == 0) {
      SetEnvironment();
      if (chdir(Dir.c_str()) != 0 || freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      const std::string program = Bin + "/tarvonel";
      execl(program.c_str(), program.c_str(), "/saveevents=events.las", "/log=tarvonel.log", nullptr);
      _exit(127);
    }
  }

  ~TDaemonProcess() {
    if (Pid <= 0) return;
    if (!Ended) {
      if (!Stop(300)) kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    std::system(("rm -rf '" + Dir + "'").c_str());
  }

  TDaemonProcess(const TDaemonProcess&) = delete;
  TDaemonProcess& operator=(const TDaemonProcess&) = delete;

  pid_t Process() const { return Pid; }
  const std::string& Directory() const { return Dir; }

  // True once the daemon has built its stop semaphore (the last step of its start-up),
  // waiting at most that many seconds; false also when the daemon has ended. Looks in this
  // process's namespace.
  bool WaitUntilUp(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      TEventSem probe;
      if (probe.Open(kExternalExitName) == os2::NO_ERROR) return true;
      if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
        Ended = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Runs exittav, as a user stops the daemon, and waits at most that many seconds for the
  // daemon to end. False when it did not end in time. Once it has ended, does nothing more.
  bool Stop(int seconds) {
    if (Ended) return true;
    const pid_t tool = fork();
    if (tool == 0) {
      SetEnvironment();
      const std::string program = Bin + "/exittav";
      execl(program.c_str(), program.c_str(), nullptr);
      _exit(127);
    }
    if (tool > 0) waitpid(tool, nullptr, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
        Ended = true;
        EndedAt = std::chrono::steady_clock::now();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  // Seconds from the start to the end of the daemon; valid after a Stop that succeeded.
  double LifeSeconds() const { return std::chrono::duration<double>(EndedAt - Started).count(); }

  // User and system CPU seconds of every thread of the daemon so far.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t afterName = text.rfind(')');
    if (afterName == std::string::npos) return 0;
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    long ticks = 0;
    // Fields 14 and 15 of the line: user and system time.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i >= 14) ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // Nanoseconds on a processor of the daemon's threads that run now, summed; finer than
  // CpuSeconds, for counts of short runs.
  double CpuNanoseconds() const {
    double sum = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/task", error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      double onCpu = 0;
      if (schedstat >> onCpu) sum += onCpu;
    }
    return sum;
  }

 private:
  void SetEnvironment() const {
    for (const auto& [name, value] : Environment) setenv(name.c_str(), value.c_str(), 1);
  }

  std::string Bin;
  TEnvironment Environment;
  std::string Dir;
  pid_t Pid = -1;
  bool Ended = false;
  std::chrono::steady_clock::time_point Started;
  std::chrono::steady_clock::time_point EndedAt;
};

}  // namespace bench
