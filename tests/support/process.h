#pragma once
// Starting the built programs from tests: a child with its own working directory, its
// standard output and error captured in a file, waited for with a time-out.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// What a child gets besides its arguments, applied after its standard streams are set.
struct ChildSetup {
  std::vector<int> closed;   // descriptors closed before the program starts
  std::vector<int> ignored;  // signals the program starts with ignored
  std::vector<std::pair<std::string, std::string>> environment;  // variables set for it
  std::vector<std::string> removed{};  // variables taken out of its environment
  int output = -1;        // standard output and error instead of the output file (a terminal)
  std::string errorFile{};  // standard error alone, when not empty
  std::size_t addressSpace = 0;  // bytes the program may map, when not 0 (reading without end then fails)
  std::size_t openFiles = 0;     // descriptors the program may hold (RLIMIT_NOFILE), when not 0
  std::string controlGroup{};    // a cgroup.procs file the program is moved into, when not empty
};

class ChildProcess {
 public:
  // Starts program with args in directory cwd; stdout and stderr go to outputFile
  // (standard output is closed when outputFile is empty and closeStdout is set).
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::string& outputFile, bool closeStdout = false);
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::string& outputFile, const ChildSetup& setup);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True when the child ended within the time; then ExitCode() is its exit status.
  bool WaitExit(int timeoutMs);
  bool Running();
  void Signal(int signal);
  int ExitCode() const { return Status; }
  pid_t Pid() const { return Child; }

 private:
  pid_t Child = -1;
  int Status = -1;
  bool Ended = false;
};

struct RunResult {
  int exitCode = -1;
  std::string output;
};
// Runs a program to its end (at most timeoutMs) and returns its exit code and output.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     int timeoutMs = 10000, const ChildSetup& setup = {});

// Polls until predicate() holds or the time runs out; returns its last value.
template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs);
bool WaitUntilImpl(bool (*check)(void*), void* context, int timeoutMs);

template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs) {
  return WaitUntilImpl([](void* p) { return (*static_cast<Predicate*>(p))(); }, &predicate, timeoutMs);
}

}  // namespace testing_support
