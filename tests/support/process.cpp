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

namespace {

// This process's environment with the changes applied, built before the fork.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(entries, [&](const std::string& entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) entries.push_back(change);
  }
  return entries;
}

ChildSetup OutputTo(const std::string& outputFile, bool closeStdout) {
  ChildSetup setup;
  setup.OutputFile = outputFile;
  setup.CloseStdout = closeStdout;
  return setup;
}

int OpenForAppend(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644); }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::string& outputFile, bool closeStdout)
    : ChildProcess(program, args, cwd, OutputTo(outputFile, closeStdout)) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const ChildSetup& setup) {
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = ChangedEnvironment(setup.Environment);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  Child = fork();
  if (Child == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    const int out = setup.OutputDescriptor >= 0 ? setup.OutputDescriptor
                    : setup.OutputFile.empty()  ? -1
                                                : OpenForAppend(setup.OutputFile);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    } else if (setup.CloseStdout) {
      close(1);
    }
    if (!setup.ErrorFile.empty()) dup2(OpenForAppend(setup.ErrorFile), 2);
    setpgid(0, 0);
    execve(program.c_str(), argv.data(), envp.data());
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
