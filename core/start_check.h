#pragma once
// TStartCheck: what the daemon cannot run without, looked at once it is built and before
// STARTUP runs: every thread it made, the watch of its stop signals, and descriptors to
// spare for its work. Each that is missing is said once, as an error line on the screen
// and in the log and as a line on standard error, and the start-up then ends in order
// with kStartFailedExitCode. Main thread only.

#include <set>
#include <string>

#include "platform/os2.h"

// The exit code of a start-up that could not get what the daemon needs (sysexits'
// EX_OSERR); no code of an events file that cannot be read comes near it.
inline constexpr int kStartFailedExitCode = 71;

// Descriptors the daemon must still be able to open once it is built: a flag test, the
// last-run file and the file that replaces it, the log file opened anew, and the report
// pipe of a started program, for a few threads at once.
inline constexpr os2::ULONG kSpareDescriptorsNeeded = 8;

class TStartCheck {
 public:
  // A thread that could not be made; rc is the code of its creation.
  void Thread(const std::string& which, os2::APIRET rc);
  // Anything else that could not be had.
  void Missing(const std::string& what, os2::APIRET rc);
  // Fails when fewer than kSpareDescriptorsNeeded descriptors can still be opened.
  void SpareDescriptors();
  // Said like a failure, but the daemon goes on without it.
  void Warning(const std::string& what, os2::APIRET rc, const std::string& consequence);

  bool Failed() const { return Failures != 0; }
  // The last line on standard error of a failed start-up.
  void SayStartEnds() const;

 private:
  void Report(const std::string& what, os2::APIRET rc, const std::string& why);
  int Failures = 0;
  std::set<os2::APIRET> Explained;  // the codes whose reason standard error was told
};
