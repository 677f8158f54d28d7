// Child processes for tests.

#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"

namespace testing_support {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::string& outputFile, bool closeStdout) {
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  Child = fork();
  if (Child == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (!outputFile.empty()) {
      const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, 1);
      dup2(out, 2);
    } else if (closeStdout) {
      close(1);
    }
    setpgid(0, 0);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (Child > 0 && !Ended) {
    kill(Child, SIGKILL);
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
      Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool ChildProcess::Running() { return !WaitExit(0); }

void ChildProcess::Signal(int signal) {
  if (Child > 0 && !Ended) kill(Child, signal);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     int timeoutMs) {
  ScratchDir scratch;
  const std::string outputFile = scratch.File("output");
  RunResult result;
  ChildProcess child(program, args, cwd, outputFile);
  if (child.WaitExit(timeoutMs)) result.exitCode = child.ExitCode();
  result.output = scratch.Read("output");
  return result;
}

bool WaitUntilImpl(bool (*check)(void*), void* context, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (check(context)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testing_support
