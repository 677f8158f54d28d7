// The daemon's signals, each tried in a child process of its own: the stop-signal watch
// passes SIGTERM and SIGHUP on, except one ignored at start, and SIGUSR2 when asked; a
// signal that came early waits for the watch; none arrives once it has ended; SIGCHLD gets
// its default action.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os2.h"
#include "platform/test_child.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::TestChild;

namespace {

// The watch writes each signal it passes on into a pipe; the child's code reads them.
int gPassedOn[2] = {-1, -1};

void Record(int signal, void*) {
  const char number = static_cast<char>(signal);
  (void)!write(gPassedOn[1], &number, 1);
}

bool StartRecording() {
  return pipe(gPassedOn) == 0 && StartStopSignalWatch(&Record, nullptr) == NO_ERROR;
}

// The next signal passed on, or 0 when none comes within timeoutMs.
int NextPassedOn(int timeoutMs = 10000) {
  pollfd waiting{gPassedOn[0], POLLIN, 0};
  char number = 0;
  if (poll(&waiting, 1, timeoutMs) != 1 || read(gPassedOn[0], &number, 1) != 1) return 0;
  return number;
}

void IgnoreAtStart(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(signal, &ignore, nullptr);
}

TEST(StopSignalWatch, PassesTerminateOnButNotAHangUpIgnoredAtStart) {
  TestChild child([] {
    IgnoreAtStart(SIGHUP);
    InitConsole();
    if (!StartRecording()) return -2;
    // The hang-up comes first: had it been watched, it would be passed on first.
    kill(getpid(), SIGHUP);
    kill(getpid(), SIGTERM);
    return NextPassedOn();
  });
  EXPECT_EQ(child.Ready(), SIGTERM);
}

TEST(StopSignalWatch, SignalsThatCameBeforeItStartedArePassedOnAtStart) {
  TestChild child([] {
    InitConsole();
    // Blocked since InitConsole: they wait, and the process lives on.
    kill(getpid(), SIGTERM);
    kill(getpid(), SIGHUP);
    if (!StartRecording()) return -2;
    const int first = NextPassedOn();
    const int second = NextPassedOn();
    return (first == SIGTERM && second == SIGHUP) || (first == SIGHUP && second == SIGTERM) ? 0 : 100 + first;
  });
  EXPECT_EQ(child.Ready(), 0);
}

TEST(StopSignalWatch, PassesNothingOnOnceEndedAndLaterSignalsDoNoHarm) {
  TestChild child([] {
    InitConsole();
    if (!StartRecording()) return -2;
    kill(getpid(), SIGTERM);
    if (NextPassedOn() != SIGTERM) return 1;
    EndStopSignalWatch();
    kill(getpid(), SIGTERM);
    kill(getpid(), SIGHUP);
    // A watch that still ran would pass them on at once.
    return NextPassedOn(200);
  });
  // -1 when a signal ended the child.
  EXPECT_EQ(child.Ready(), 0);
}

TEST(StopSignalWatch, PassesTheReloadSignalOnWhenAskedAndOneThatCameEarlyWaitsForIt) {
  TestChild child([] {
    InitConsole();
    WatchReloadSignal();
    // Blocked now: it waits, and the process lives on.
    kill(getpid(), SIGUSR2);
    if (!StartRecording()) return -2;
    const int first = NextPassedOn();
    kill(getpid(), SIGUSR2);
    const int second = NextPassedOn();
    return first == SIGUSR2 && second == SIGUSR2 && IsReloadSignal(first) && !IsReloadSignal(SIGTERM) ? 0 : 100 + first;
  });
  EXPECT_EQ(child.Ready(), 0);
}

TEST(StopSignalWatch, TheReloadSignalCanBeSentToAProcess) {
  TestChild child([] {
    InitConsole();
    WatchReloadSignal();
    if (!StartRecording()) return -2;
    if (SendReloadSignal(0) != ERROR_INVALID_PARAMETER) return -3;
    if (SendReloadSignal(static_cast<PID>(getpid())) != NO_ERROR) return -4;
    return NextPassedOn();
  });
  EXPECT_EQ(child.Ready(), SIGUSR2);
}

TEST(StopSignalWatch, SecondStartIsRefused) {
  TestChild child([] {
    InitConsole();
    if (!StartRecording()) return -2;
    return static_cast<int>(StartStopSignalWatch(&Record, nullptr));
  });
  EXPECT_EQ(child.Ready(), static_cast<int>(ERROR_INVALID_FUNCTION));
}

TEST(InitConsole, ChildrenCanBeWaitedForWhenTheParentIgnoredSigchld) {
  TestChild child([] {
    IgnoreAtStart(SIGCHLD);
    InitConsole();
    const pid_t program = fork();
    if (program == 0) _exit(5);
    int status = 0;
    // With SIGCHLD ignored the child is reaped by the kernel and waitpid fails.
    if (waitpid(program, &status, 0) != program) return -3;
    return WEXITSTATUS(status);
  });
  EXPECT_EQ(child.Ready(), 5);
}

// A write beyond the file size limit fails instead of ending the process.
TEST(InitConsole, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
  testing_support::ScratchDir dir;
  const std::string name = dir.File("big");
  TestChild child([&] {
    InitConsole();
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4;
    if (fd < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) return -2;
    if (write(fd, "1234", 4) != 4) return -3;
    return write(fd, "5", 1) < 0 && errno == EFBIG ? 1 : 0;
  });
  EXPECT_EQ(child.Ready(), 1);
}

}  // namespace
