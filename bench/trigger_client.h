#pragma once
// The client side of a trigger round trip against a running daemon: post the PING
// semaphore of a SEMAPHORE event, wait for the event's block to post PONG. Also the same
// client in a process of its own, attached to the namespace of one daemon, so that daemons
// with namespaces of their own can be measured side by side from one program. Such a
// program answers `--trigger-client NAMESPACE` with RunTriggerClient.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "os/semaphore.h"

namespace bench {

inline constexpr const char* kPingName = "\\SEM32\\BENCH\\PING";
inline constexpr const char* kPongName = "\\SEM32\\BENCH\\PONG";
inline constexpr const char* kDaemonExitName = "\\sem32\\Tarvonel\\External.Exit";
inline constexpr os2::ULONG kRoundTripLimit = 60000;  // a round trip that takes longer is lost

inline bool OpenWhenThere(TEventSem& sem, const std::string& name, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (sem.Open(name) != os2::NO_ERROR) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class Trigger {
 public:
  // Waits for the daemon to come up (start-up with 10,000 events takes a while) and makes
  // a first round trip, which also proves that the event runs.
  bool Connect() {
    if (!OpenWhenThere(Pong, kPongName, 120) || !OpenWhenThere(Ping, kPingName, 120)) return false;
    return RoundTrip() >= 0 && RoundTrip() >= 0;
  }

  // In microseconds; negative when the event did not answer in time.
  double RoundTrip() {
    Pong.Reset();
    const auto start = std::chrono::steady_clock::now();
    Ping.Post();
    if (Pong.Wait(kRoundTripLimit) != os2::NO_ERROR) return -1;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  TEventSem Ping, Pong;
};

// A Trigger in this program started again with --trigger-client. It answers blocks of round
// trips over a pipe, and posts its daemon's exit semaphore when it ends.
class TriggerProcess {
 public:
  explicit TriggerProcess(const std::string& space) {
    // Close-on-exec, so that no client holds another's ends (or its own write end, which
    // would keep it from seeing the end of its input).
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    Pid = fork();
    if (Pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      execl("/proc/self/exe", "trigger-client", "--trigger-client", space.c_str(), nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    Out = toChild[1];
    In = fromChild[0];
  }
  ~TriggerProcess() { End(); }
  TriggerProcess(const TriggerProcess&) = delete;
  TriggerProcess& operator=(const TriggerProcess&) = delete;

  // Whether the client connected to its daemon (it made its first round trips).
  bool Up() {
    double up = 0;
    return Pid > 0 && read(In, &up, sizeof up) == sizeof up && up > 0;
  }

  // Round trips in microseconds, negative for one that went unanswered; empty when the
  // client is gone.
  std::vector<double> Run(int count) {
    std::vector<double> micros(count, 0);
    if (Pid <= 0 || write(Out, &count, sizeof count) != sizeof count) return {};
    for (double& value : micros) {
      if (read(In, &value, sizeof value) != sizeof value) return {};
    }
    return micros;
  }

  // Ends the client, which stops its daemon on the way out.
  void End() {
    if (Out >= 0) close(Out);
    if (In >= 0) close(In);
    Out = In = -1;
    if (Pid > 0) waitpid(Pid, nullptr, 0);
    Pid = -1;
  }

 private:
  pid_t Pid = -1;
  int Out = -1;
  int In = -1;
};

// The --trigger-client side: connects in its namespace, answers 1 (or -1 when the daemon
// did not come up), then a block of round trips for each count it reads; at the end of
// its input it posts the daemon's exit semaphore.
inline int RunTriggerClient(const char* space) {
  setenv("TARVONEL_NAMESPACE", space, 1);
  Trigger trigger;
  const double up = trigger.Connect() ? 1 : -1;
  if (write(1, &up, sizeof up) != sizeof up) return 1;
  int count = 0;
  while (read(0, &count, sizeof count) == sizeof count) {
    for (int i = 0; i < count; ++i) {
      const double micros = trigger.RoundTrip();
      if (write(1, &micros, sizeof micros) != sizeof micros) return 1;
    }
  }
  TEventSem exitSem;
  if (exitSem.Open(kDaemonExitName) == os2::NO_ERROR) exitSem.Post();
  return 0;
}

}  // namespace bench
