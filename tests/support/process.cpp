// Child processes for tests.

#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs programs as child processes with chosen streams, limits and environment, and waits for them
// up to a deadline. The constructor forks and executes, and WaitExit polls for the end. Once it
// has reaped the child it sets Ended, which keeps Signal and the destructor from sending to a
// process id the kernel may have given to another process. RunProgram joins these steps into one
// run with its output collected through a file.
extern char** environ;

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"

namespace testing_support {
namespace {

ChildSetup ClosingStdout(bool close) {
  ChildSetup setup;
  if (close) setup.closed.push_back(1);
  return setup;
}

int OpenForAppend(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644); }

}  // namespace

// Closing stdout is asked for only without an output file: the list of closed descriptors is
// applied after the redirections and would undo this one.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::string& outputFile, bool closeStdout)
    : ChildProcess(program, args, cwd, outputFile, ClosingStdout(closeStdout && outputFile.empty())) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::string& outputFile, const ChildSetup& setup) {
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // These pointers lead into the strings of argvText, which must not change from here to the
  // execve.
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Built before the fork: the child of a process with threads may not allocate.
  std::vector<std::string> envText;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The "=" is part of the comparison, so PATH does not match an entry such as PATHS=x. A
    // replaced entry is dropped here and added with its new value below, so that the name does not
    // appear twice.
    const bool replaced = std::any_of(setup.environment.begin(), setup.environment.end(),
                                      [&](const auto& variable) { return text.rfind(variable.first + "=", 0) == 0; });
    const bool removed = std::any_of(setup.removed.begin(), setup.removed.end(),
                                     [&](const std::string& name) { return text.rfind(name + "=", 0) == 0; });
    if (!replaced && !removed) envText.push_back(text);
  }
  for (const auto& [name, value] : setup.environment) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  Child = fork();
  if (Child == 0) {
    // Each failure in the child has its own code: 126 for the directory, 125 for the control
    // group, 127 when execve returns. _exit leaves alone the exit handlers and stdio buffers
    // copied from the parent, whose text could otherwise be written twice.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    // If the parent had descriptor 0 closed, open may return 0 itself, and closing it would take
    // stdin away again.
    if (devnull > 2) close(devnull);
    if (setup.output >= 0) {
      dup2(setup.output, 1);
      dup2(setup.output, 2);
    } else if (!outputFile.empty()) {
      const int out = OpenForAppend(outputFile);
      dup2(out, 1);
      dup2(out, 2);
      if (out > 2) close(out);
    }
    // Comes after the shared redirection, so it moves only stderr and leaves stdout where it was.
    if (!setup.errorFile.empty()) {
      const int errors = OpenForAppend(setup.errorFile);
      dup2(errors, 2);
      if (errors > 2) close(errors);
    }
    // Has to follow the redirections, since a dup2 onto 1 or 2 would open that descriptor again.
    for (int fd : setup.closed) close(fd);
    // An ignored signal stays ignored through execve, while a handler would be reset.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : setup.ignored) sigaction(signal, &ignore, nullptr);
    if (setup.addressSpace > 0) {
      const rlimit limit{setup.addressSpace, setup.addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.openFiles > 0) {
      const rlimit limit{setup.openFiles, setup.openFiles};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (!setup.controlGroup.empty()) {
      // The program then counts against the group's limits. No allocation after fork.
      char pid[24];
      const int length = snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
      const int procs = open(setup.controlGroup.c_str(), O_WRONLY | O_CLOEXEC);
      if (procs < 0 || write(procs, pid, static_cast<std::size_t>(length)) != length) _exit(125);
      close(procs);
    }
    // In a group of its own, the child does not get signals sent to the test's group, such as
    // Ctrl-C at the terminal.
    setpgid(0, 0);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (Child > 0 && !Ended) {
    kill(Child, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie while the test process lives.
    waitpid(Child, nullptr, 0);
  }
}

bool ChildProcess::WaitExit(int timeoutMs) {
  if (Ended) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(Child, &status, WNOHANG);
    if (r == Child) {
      Ended = true;
      // A death by signal is told as 128 plus its number, as shells do: exit code 3 gives 3,
      // SIGKILL gives 137.
      Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    // Checked only after waitpid, so a timeout of 0 still looks once; Running relies on that.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool ChildProcess::Running() { return !WaitExit(0); }

void ChildProcess::Signal(int signal) {
  if (Child > 0 && !Ended) kill(Child, signal);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     int timeoutMs, const ChildSetup& setup) {
  // Declared before the child and so destroyed after it: a program that ran out of time is killed
  // while its output folder still exists. In that case exitCode keeps its initial value and the
  // output is what was written so far.
  ScratchDir scratch;
  const std::string outputFile = scratch.File("output");
  RunResult result;
  ChildProcess child(program, args, cwd, outputFile, setup);
  if (child.WaitExit(timeoutMs)) result.exitCode = child.ExitCode();
  result.output = scratch.Read("output");
  return result;
}

bool WaitUntilImpl(bool (*check)(void*), void* context, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The check comes before the deadline, so it runs at least once, even with a timeout of 0.
    if (check(context)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testing_support
