#pragma once
// A daemon under test: tarvonel started in a scratch directory of its own, its output in a
// file there, stopped with exittav (or killed) at the end.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

class DaemonFixture {
 public:
  DaemonFixture();
  ~DaemonFixture();

  testing_support::ScratchDir Dir;
  void WriteEvents(const std::string& text) const { Dir.Write("events.tav", text); }
  // Starts tarvonel with args; its output goes to the given file of the scratch directory.
  testing_support::ChildProcess& Start(const std::vector<std::string>& args = {},
                                       const std::string& outputName = "out.txt",
                                       const testing_support::ChildSetup& setup = {});
  std::string Output(const std::string& outputName = "out.txt") const { return Dir.Read(outputName); }
  // Waits until the output holds the UTF-8 text (converted to code page 866).
  bool WaitForOutput(const std::string& utf8, int timeoutMs = 10000, const std::string& outputName = "out.txt") const;
  // Waits until the output holds these bytes.
  bool WaitForBytes(const std::string& bytes, int timeoutMs = 10000, const std::string& outputName = "out.txt") const;
  // Runs exittav and waits for the daemon to end.
  bool Stop(int timeoutMs = 10000);
  // Waits until a daemon has made its stop semaphore, the last step of its start-up (after
  // the configuration is read): exittav run before that finds nothing to post.
  static bool WaitUntilStoppable(int timeoutMs = 10000);
  testing_support::RunResult RunTool(const std::string& program, const std::vector<std::string>& args) const;
  // Expects the daemon to end in order within the time: exit code 0, the exit line of
  // thread 1 last in the output.
  void ExpectEndsInOrder(testing_support::ChildProcess& daemon, int timeoutMs = 10000,
                         const std::string& outputName = "out.txt") const;

 private:
  std::vector<std::unique_ptr<testing_support::ChildProcess>> Daemons;
};

// UTF-8 expectation as the daemon writes it.
std::string Cp866(const std::string& utf8);
// The lines of an output (split at LF, each without its CR).
std::vector<std::string> Lines(const std::string& output);
// Each expected UTF-8 text must follow the previous one in the output.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& utf8Texts);
