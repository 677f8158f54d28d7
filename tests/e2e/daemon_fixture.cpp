// The daemon under test.

#include "tests/e2e/daemon_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "log/messages.h"
#include "platform/os2.h"

using testing_support::BinaryPath;
using testing_support::ChildProcess;

// Starts daemons in one scratch directory, ends them and checks what they wrote. Start adds each
// process to Daemons, and both Stop and the destructor end them through exittav, which works once
// a daemon has made its stop semaphore; Stop therefore polls for that first. Output goes to files,
// which the waiting methods read again until the text appears or time runs out.
DaemonFixture::DaemonFixture() = default;

DaemonFixture::~DaemonFixture() {
  for (auto& daemon : Daemons) {
    if (daemon->Running()) {
      RunTool("exittav", {});
      // Last resort, so that no daemon outlives its test.
      if (!daemon->WaitExit(5000)) daemon->Signal(SIGKILL);
    }
  }
}

ChildProcess& DaemonFixture::Start(const std::vector<std::string>& args, const std::string& outputName,
                                   const testing_support::ChildSetup& setup) {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  Daemons.push_back(std::make_unique<ChildProcess>(BinaryPath("tarvonel"), args, Dir.Path(), Dir.File(outputName), setup));
  return *Daemons.back();
}

bool DaemonFixture::WaitForOutput(const std::string& utf8, int timeoutMs, const std::string& outputName) const {
  return WaitForBytes(Cp866(utf8), timeoutMs, outputName);
}

bool DaemonFixture::WaitForBytes(const std::string& bytes, int timeoutMs, const std::string& outputName) const {
  return testing_support::WaitUntil([&] { return Output(outputName).find(bytes) != std::string::npos; }, timeoutMs);
}

bool DaemonFixture::Stop(int timeoutMs) {
  bool running = false;
  for (auto& daemon : Daemons) running = daemon->Running() || running;
  if (running) WaitUntilStoppable(timeoutMs);
  RunTool("exittav", {});
  bool ended = true;
  // WaitExit stands left of && so that every daemon is waited for, even after one has failed to
  // end.
  for (auto& daemon : Daemons) ended = daemon->WaitExit(timeoutMs) && ended;
  return ended;
}

bool DaemonFixture::WaitUntilStoppable(int timeoutMs) {
  return testing_support::WaitUntil(
      [] {
        os2::HEV stop = 0;
        if (os2::DosOpenEventSem("\\sem32\\Tarvonel\\External.Exit", &stop) != os2::NO_ERROR) return false;
        os2::DosCloseEventSem(stop);
        return true;
      },
      timeoutMs);
}

testing_support::RunResult DaemonFixture::RunTool(const std::string& program, const std::vector<std::string>& args) const {
  return testing_support::RunProgram(BinaryPath(program), args, Dir.Path());
}

void DaemonFixture::ExpectEndsInOrder(ChildProcess& daemon, int timeoutMs, const std::string& outputName) const {
  ASSERT_TRUE(daemon.WaitExit(timeoutMs));
  EXPECT_EQ(daemon.ExitCode(), 0);
  const auto lines = Lines(Output(outputName));
  ASSERT_FALSE(lines.empty());
  // Skips the line's first 10 bytes, so the line must be at least that long.
  EXPECT_EQ(lines.back().substr(10), Cp866(" [1] Выход."));
}

std::string Cp866(const std::string& utf8) { return ToCp866(utf8); }

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    // Lines end in LF CR, so a split at LF leaves the CR at the front of the next piece:
    // "a\n\rb\n\r" gives "a", "\rb" and "\r", and the last becomes empty.
    if (!line.empty() && line.front() == '\r') line.erase(0, 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  // The CR of the last line's LF CR ending is no line of its own.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void ExpectInOrder(const std::string& output, const std::vector<std::string>& utf8Texts) {
  std::size_t position = 0;
  for (const auto& text : utf8Texts) {
    const std::size_t found = output.find(Cp866(text), position);
    ASSERT_NE(found, std::string::npos) << "missing after position " << position << ": " << text;
    // Moving on by one makes a text listed twice need two occurrences.
    position = found + 1;
  }
}
