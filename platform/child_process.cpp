// Starting and reaping one child process: argv from the OS/2 argument text, the start
// with default signal actions, and a wait for that child only.
//
// NOTE: the child is started with vfork, not posix_spawn. The C library's posix_spawn maps
// a fresh stack for every child and unmaps it again, and both take the process's
// address-space lock for writing; the children's execve wait for that lock too. With many
// group threads starting programs at once they then queue behind one another, and each
// program costs about twice what a shell pays for it. A vfork child runs on the stack of
// the thread that started it, so nothing is mapped. The child shares the daemon's memory
// until its execve: it runs only system-call wrappers, with every signal blocked until
// each disposition has been set back to the default, and tells why it could not start
// through a pipe that its execve closes (so the same holds where vfork is a plain fork,
// as under the thread sanitizer).

#include "platform/child_process.h"
#include "platform/journal_streams.h"
#include "platform/own_children.h"
#include "platform/program_search.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace os2::internal {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Pointers into an environment block; the block must outlive them.
std::vector<char*> EnvironmentPointers(const char* block) {
  std::vector<char*> pointers;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
    pointers.push_back(const_cast<char*>(entry));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the child needs, prepared before it exists, so that it allocates nothing.
struct TChildPlan {
  const char* File = nullptr;  // the program that the search found
  char* const* Argv = nullptr;
  char* const* Envp = nullptr;
  bool NewSession = false;
  int Output = -1;  // standard output and error to put in place; -1 = the daemon's
  int Error = -1;
  int Report = -1;  // the write end of the pipe that tells why the child could not start
};

// The kernel's signal set is 64 bits wide; the C library's sigset_t is larger and starts
// with it.
constexpr std::size_t kKernelSigsetSize = 8;

// The signal mask set by the system call itself: the C library's own wrappers leave out
// the two signals it keeps for itself (32 and 33), and those must be blocked too.
void SetSignalMask(const sigset_t& mask, sigset_t* previous) {
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, previous, kKernelSigsetSize);
}

// The default action for one signal, by the system call: the C library's sigaction refuses
// its own two signals. An action of all zeros is SIG_DFL with no flags and an empty mask,
// whatever the kernel's layout of the structure.
void SetDefaultAction(int signal) {
  struct {
    unsigned long words[8];
  } defaultAction{};
  syscall(SYS_rt_sigaction, signal, &defaultAction, nullptr, kKernelSigsetSize);
}

[[noreturn]] void FailChild(const TChildPlan& plan, int error) {
  // A pipe of a few bytes never blocks nor writes part of them.
  [[maybe_unused]] const ssize_t written = write(plan.Report, &error, sizeof error);
  _exit(127);
}

// Makes fd the child's descriptor target; the copy is not close-on-exec. fd is never the
// target itself: a stream is only made for a target that is open.
void TakeStream(const TChildPlan& plan, int fd, int target) {
  if (fd >= 0 && dup2(fd, target) < 0) FailChild(plan, errno);
}

[[noreturn]] [[gnu::noinline]] void RunChild(const TChildPlan& plan) {
  // The daemon ignores SIGINT, SIGQUIT and SIGPIPE and catches others; a program it
  // starts must inherit neither, and until the execve a caught signal would run the
  // daemon's handler on the daemon's memory. Every signal stays blocked until each one
  // is back at its default action.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) SetDefaultAction(signal);
  }
  if (plan.NewSession) {
    if (setsid() < 0) FailChild(plan, errno);
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0) FailChild(plan, errno);
    if (input != STDIN_FILENO) {
      if (dup2(input, STDIN_FILENO) < 0) FailChild(plan, errno);
      close(input);
    }
  }
  TakeStream(plan, plan.Output, STDOUT_FILENO);
  TakeStream(plan, plan.Error, STDERR_FILENO);
  sigset_t none;
  sigemptyset(&none);
  SetSignalMask(none, nullptr);
  execve(plan.File, plan.Argv, plan.Envp);
  FailChild(plan, errno);
}

// The child's pid once it has run execve or ended, or -1 with errno.
[[gnu::noinline]] pid_t StartChild(const TChildPlan& plan) {
  // Blocked in the parent, so that no handler runs in the child on this thread's stack
  // before the child has set every action back.
  sigset_t all, previous;
  std::memset(&all, 0xFF, sizeof all);
  sigemptyset(&previous);
  SetSignalMask(all, &previous);
  const pid_t pid = vfork();
  if (pid == 0) RunChild(plan);
  const int error = errno;
  SetSignalMask(previous, nullptr);
  errno = error;
  return pid;
}

// Why the child with the given report pipe could not start, or 0 once it has run execve:
// the write end closes on the execve, or comes with the child's reason.
int StartError(int reportRead) {
  int error = 0;
  ssize_t got;
  while ((got = read(reportRead, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

std::vector<std::string> ProgramArguments(const char* program, const char* parameters) {
  std::vector<std::string> arguments{program ? program : ""};
  if (parameters == nullptr) return arguments;
  if (parameters[0] == '/' && (parameters[1] == 'c' || parameters[1] == 'C')) {
    arguments.emplace_back("-c");
    arguments.emplace_back(parameters + 2);
    return arguments;
  }
  const char* p = parameters;
  while (*p != '\0') {
    while (IsBlank(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    if (p > start) arguments.emplace_back(start, p);
  }
  return arguments;
}

APIRET SpawnProgram(const SpawnRequest& request, pid_t* pid) {
  if (request.program == nullptr || pid == nullptr) return ERROR_INVALID_PARAMETER;
  *pid = 0;
  std::vector<std::string> arguments = ProgramArguments(request.program, request.parameters);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (request.environment != nullptr) envp = EnvironmentPointers(request.environment);
  // Found before the child exists, by the search that DosSearchPath makes: a program
  // that is not there is known without a child.
  const TProgramFound program = FindProgram(request.program, "PATH");
  if (program.File.empty()) return FromErrno(program.Error);

  // Opened for this child only, and closed here once it has started (or failed to).
  const TJournalStreams streams(request.journalName);
  int report[2];
  if (pipe2(report, O_CLOEXEC) < 0) return FromErrno(errno);
  TChildPlan plan;
  plan.File = program.File.c_str();
  plan.Argv = argv.data();
  plan.Envp = request.environment != nullptr ? envp.data() : environ;
  plan.NewSession = request.newSession;
  plan.Output = streams.Output();
  plan.Error = streams.Error();
  plan.Report = report[1];
  // Announced before the child exists, so that the orphan reaper never takes it for one
  // of the processes handed over to the daemon, even when it ends at once.
  BeginStart();
  const pid_t child = StartChild(plan);
  const int spawnError = errno;
  EndStart(child);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return FromErrno(spawnError);
  }
  // A program that cannot start is known here and never waited for.
  const int error = StartError(report[0]);
  close(report[0]);
  if (error != 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Forget(child);
    return FromErrno(error);
  }
  *pid = child;
  return NO_ERROR;
}

APIRET WaitChild(pid_t pid, RESULTCODES* result) {
  int status = 0;
  // Only this pid: other threads wait for children of their own.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      const int error = errno;
      Forget(pid);
      return FromErrno(error);
    }
  }
  Forget(pid);
  if (WIFSIGNALED(status)) {
    result->codeTerminate = TC_KILLED;
    result->codeResult = 128 + static_cast<ULONG>(WTERMSIG(status));
  } else {
    result->codeTerminate = TC_EXIT;
    result->codeResult = static_cast<ULONG>(WEXITSTATUS(status));
  }
  return NO_ERROR;
}

}  // namespace os2::internal
