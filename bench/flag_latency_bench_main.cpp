// How fast the daemon takes a flag file, run against the built tarvonel:
//   latency - a FLAG file is created; the time until the first command of the event's
//             block starts (it creates a mark file that the benchmark waits for). The
//             same is measured, interleaved in the same run, for a bare inotify watcher
//             in this program that starts the same command: the limit of the design on
//             this machine. The full run also takes a few samples of the pure polling.
//   idle    - a daemon with 1,000 FLAG events in 100 folders and nothing changing: CPU
//             seconds per wall second, watching the folders and with TARVONEL_WATCH=poll.
// Usage: flag_latency_bench BIN_DIR [--short]
// It prints figures and ratios against the targets; it never passes or fails.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "os/semaphore.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFlagName = "go.flg";
constexpr int kLongestWaitMs = 10000;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Like touch: created, then closed.
void CreateFile(const std::string& path) { close(open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644)); }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool WaitGone(const std::string& path) {
  for (int waited = 0; waited < kLongestWaitMs; ++waited) {
    if (!Exists(path)) return true;
    Sleep(1);
  }
  return false;
}

// The daemon in a directory of its own, with its output thrown away; watchMode null
// leaves TARVONEL_WATCH unset.
pid_t StartDaemon(const std::string& bin, const std::string& dir, const char* watchMode) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    setenv("COMSPEC", "/bin/sh", 1);
    if (watchMode != nullptr) setenv("TARVONEL_WATCH", watchMode, 1);
    else unsetenv("TARVONEL_WATCH");
    const std::string program = bin + "/tarvonel";
    execl(program.c_str(), program.c_str(), "/saveevents=events.las", "/screenout=!", nullptr);
    _exit(127);
  }
  return pid;
}

// Up once its stop semaphore exists (the last thing it makes before it runs).
bool WaitUp() {
  TEventSem stop;
  for (int i = 0; i < kLongestWaitMs / 10; ++i) {
    if (stop.Open("\\sem32\\Tarvonel\\External.Exit") == os2::NO_ERROR) return true;
    Sleep(10);
  }
  return false;
}

void StopDaemon(pid_t pid) {
  TEventSem stop;
  if (stop.Open("\\sem32\\Tarvonel\\External.Exit") == os2::NO_ERROR) stop.Post();
  waitpid(pid, nullptr, 0);
}

// CPU time of every thread of the process so far, in seconds (schedstat counts ns).
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::ifstream stat(task.path() / "schedstat");
    double ns = 0;
    if (stat >> ns) total += ns / 1e9;
  }
  return total;
}

// Tells when a file of a given name appears in a folder.
class TAppearance {
 public:
  explicit TAppearance(const std::string& folder) {
    Notify = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(Notify, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~TAppearance() { close(Notify); }

  bool WaitFor(const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      pollfd descriptor{Notify, POLLIN, 0};
      if (poll(&descriptor, 1, kLongestWaitMs) <= 0) return false;
      const ssize_t length = read(Notify, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len > 0 && name == event->name) return true;
      }
    }
  }

 private:
  int Notify = -1;
};

// The least that reacts to a flag: one inotify watch, and on the flag's appearance the
// command through /bin/sh -c, then the flag deleted, as the daemon does after the run.
class TBareWatcher {
 public:
  TBareWatcher(const std::string& folder, std::string command) : Folder(folder), Command(std::move(command)) {
    Notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(Notify, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    Stop = eventfd(0, EFD_CLOEXEC);
    Thread = std::thread([this] { Run(); });
  }
  ~TBareWatcher() {
    const std::uint64_t one = 1;
    if (write(Stop, &one, sizeof one) != sizeof one) std::perror("flag_latency_bench: eventfd");
    Thread.join();
    close(Stop);
    close(Notify);
  }

 private:
  void Run() {
    pollfd descriptors[2] = {{Notify, POLLIN, 0}, {Stop, POLLIN, 0}};
    alignas(inotify_event) char buffer[4096];
    while (poll(descriptors, 2, -1) > 0 && descriptors[1].revents == 0) {
      bool flag = false;
      for (ssize_t length; (length = read(Notify, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < length;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          flag = flag || (event->len > 0 && std::strcmp(event->name, kFlagName) == 0);
        }
      }
      if (!flag) continue;
      const std::string path = Folder + "/" + kFlagName;
      if (!Exists(path)) continue;  // the events of its own deletion
      char shell[] = "/bin/sh", option[] = "-c";
      std::vector<char> command(Command.begin(), Command.end());
      command.push_back('\0');
      char* argv[] = {shell, option, command.data(), nullptr};
      pid_t child = 0;
      if (posix_spawn(&child, shell, nullptr, nullptr, argv, environ) == 0) waitpid(child, nullptr, 0);
      unlink(path.c_str());
    }
  }

  const std::string Folder;
  const std::string Command;
  int Notify = -1;
  int Stop = -1;
  std::thread Thread;
};

struct TScratch {
  std::string Dir;
  TScratch() {
    char pattern[] = "/tmp/tarvonel-flag-bench-XXXXXX";
    Dir = mkdtemp(pattern);
  }
  ~TScratch() { std::filesystem::remove_all(Dir); }
  std::string Make(const std::string& name) const {
    const std::string path = Dir + "/" + name;
    mkdir(path.c_str(), 0700);
    return path;
  }
};

void WriteEvents(const std::string& dir, const std::string& text) { std::ofstream(dir + "/events.tav") << text; }

// One sample: the flag created in folder, until the mark appears; then the flag gone,
// the mark removed and a pause, so that every sample starts from an idle watcher.
bool Sample(TAppearance& marks, const std::string& folder, const std::string& markDir, const std::string& mark,
            std::vector<double>* samples) {
  const std::string flag = folder + "/" + kFlagName;
  const auto start = Clock::now();
  CreateFile(flag);
  const bool seen = marks.WaitFor(mark);
  const auto end = Clock::now();
  const bool gone = WaitGone(flag);
  unlink((markDir + "/" + mark).c_str());
  Sleep(20);
  if (!seen || !gone) return false;
  if (samples != nullptr) samples->push_back(Millis(end - start));
  return true;
}

std::string Event(const std::string& flag, const std::string& markPath) {
  return "EVENT GO GROUP 1 TYPE FLAG " + flag + "\n  EXEC echo > " + markPath + "\nEND\n";
}

void PrintFigures(const char* what, const std::vector<double>& samples) {
  std::printf("  %-28s median %7.2f ms, p99 %7.2f ms, min %6.2f, max %7.2f (%zu samples)\n", what,
              bench::Median(samples), bench::Percentile(samples, 0.99), bench::Percentile(samples, 0.0),
              bench::Percentile(samples, 1.0), samples.size());
}

void Latency(const std::string& bin, int rounds, int pollRounds) {
  TScratch scratch;
  const std::string daemonFlags = scratch.Make("daemon-flags");
  const std::string bareFlags = scratch.Make("bare-flags");
  const std::string markDir = scratch.Make("marks");
  WriteEvents(scratch.Dir, Event("daemon-flags/" + std::string(kFlagName), markDir + "/daemon"));
  const pid_t daemon = StartDaemon(bin, scratch.Dir, nullptr);
  if (!WaitUp()) {
    std::printf("latency: the daemon did not come up\n");
    StopDaemon(daemon);
    return;
  }
  TAppearance marks(markDir);
  TBareWatcher bare(bareFlags, "echo > " + markDir + "/bare");
  // A first round of each, not counted: the daemon's threads run and the programs are cached.
  if (!Sample(marks, daemonFlags, markDir, "daemon", nullptr) || !Sample(marks, bareFlags, markDir, "bare", nullptr)) {
    std::printf("latency: the first flag was not taken within %d s\n", kLongestWaitMs / 1000);
    StopDaemon(daemon);
    return;
  }
  std::vector<double> daemonSamples, bareSamples;
  int lost = 0;
  for (int i = 0; i < rounds; ++i) {
    // Taking turns at going first, so that neither side always follows the other.
    for (int side = 0; side < 2; ++side) {
      const bool daemonSide = (side == 0) == (i % 2 == 0);
      const bool taken = daemonSide ? Sample(marks, daemonFlags, markDir, "daemon", &daemonSamples)
                                    : Sample(marks, bareFlags, markDir, "bare", &bareSamples);
      lost += !taken;
    }
  }
  StopDaemon(daemon);

  std::printf("FLAG file created -> first command started, interleaved in one run:\n");
  if (daemonSamples.empty() || bareSamples.empty()) {
    std::printf("  no samples (%d lost)\n", lost);
    return;
  }
  PrintFigures("daemon, folders watched:", daemonSamples);
  PrintFigures("bare inotify watcher:", bareSamples);
  if (lost != 0) std::printf("  %d samples lost (not taken within %d s)\n", lost, kLongestWaitMs / 1000);
  const double ratio = bench::Median(daemonSamples) / bench::Median(bareSamples);
  const double p99 = bench::Percentile(daemonSamples, 0.99);
  std::printf("  ratio of medians daemon/bare: %.2f (target at most 2)\n", ratio);
  std::printf("  daemon p99: %.2f ms = %.2f of the target (under 50 ms)\n", p99, p99 / 50.0);

  if (pollRounds == 0) {
    std::printf("  pure polling (TARVONEL_WATCH=poll): not measured in the short run\n");
    return;
  }
  const pid_t polling = StartDaemon(bin, scratch.Dir, "poll");
  std::vector<double> pollSamples;
  if (WaitUp()) {
    // Right after a sample the next pass is 5 s away: a random pause takes the flags to
    // every point of the watcher's cycle.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(0, 4999);
    for (int i = 0; i < pollRounds; ++i) {
      Sleep(pause(random));
      Sample(marks, daemonFlags, markDir, "daemon", &pollSamples);
    }
  }
  StopDaemon(polling);
  if (!pollSamples.empty()) PrintFigures("daemon, TARVONEL_WATCH=poll:", pollSamples);
}

// The CPU and wall seconds of an idle daemon with 1,000 FLAG events in 100 folders.
struct TIdle {
  double Cpu = 0;
  double Wall = 0;
};

bool IdleRound(const std::string& bin, const char* watchMode, int seconds, TIdle* total) {
  TScratch scratch;
  std::ostringstream events;
  for (int folder = 0; folder < 100; ++folder) {
    const std::string name = "d" + std::to_string(folder);
    scratch.Make(name);
    for (int flag = 0; flag < 10; ++flag) {
      events << "EVENT F" << folder << "_" << flag << " GROUP 1 TYPE FLAG " << name << "/f" << flag << ".flg\n"
             << "  ECHO \"f\"\nEND\n";
    }
  }
  WriteEvents(scratch.Dir, events.str());
  const pid_t daemon = StartDaemon(bin, scratch.Dir, watchMode);
  if (!WaitUp()) {
    StopDaemon(daemon);
    return false;
  }
  Sleep(1000);  // the threads run and the first passes are over
  const double cpuStart = CpuSeconds(daemon);
  const auto wallStart = Clock::now();
  Sleep(seconds * 1000);
  total->Cpu += CpuSeconds(daemon) - cpuStart;
  total->Wall += std::chrono::duration<double>(Clock::now() - wallStart).count();
  StopDaemon(daemon);
  return true;
}

// Rounds of the two modes in turn, so that whatever else the machine does falls on both.
void Idle(const std::string& bin, int rounds, int seconds) {
  TIdle watching, polling;
  for (int i = 0; i < rounds; ++i) {
    if (!IdleRound(bin, nullptr, seconds, &watching) || !IdleRound(bin, "poll", seconds, &polling)) {
      std::printf("idle cost: the daemon did not come up\n");
      return;
    }
  }
  const double watched = watching.Cpu / watching.Wall;
  const double polled = polling.Cpu / polling.Wall;
  std::printf("idle cost with 1000 FLAG events in 100 folders, nothing changing, %d rounds of %d s each, in turn:\n",
              rounds, seconds);
  std::printf("  folders watched:            %.6f CPU s per wall s\n", watched);
  std::printf("  TARVONEL_WATCH=poll:        %.6f CPU s per wall s\n", polled);
  std::printf("  ratio watched/poll: %.2f (target: at most 1, the pure polling's figure)\n",
              polled > 0 ? watched / polled : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flag_latency_bench BIN_DIR [--short]\n");
    return 2;
  }
  const bool shortRun = bench::ShortRun(argc, argv, 2);
  char* bin = realpath(argv[1], nullptr);
  if (bin == nullptr) {
    std::fprintf(stderr, "flag_latency_bench: no directory %s\n", argv[1]);
    return 2;
  }
  bench::UseOwnNamespace("flagbench");
  signal(SIGPIPE, SIG_IGN);
  Latency(bin, shortRun ? 50 : 300, shortRun ? 0 : 10);
  Idle(bin, shortRun ? 2 : 6, shortRun ? 5 : 10);
  std::free(bin);
  return 0;
}
