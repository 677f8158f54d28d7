#pragma once
// Test helpers for the daemon's threads: the log lines written while a test runs (kept in
// a log file of a scratch directory, readable at any moment), the catalogue text a line
// should hold, and whether a thread's body has ended.

#include <initializer_list>
#include <string>

#include "base/settings.h"
#include "log/format.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "os/thread.h"
#include "platform/os2.h"
#include "tests/support/log_capture.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace thread_test {

// The text a catalogue message has with these arguments.
inline std::string Message(str_Type id, std::initializer_list<TArg> args = {}) {
  return FormatText(MessageText(id), TArgs(args.begin(), args.size()));
}

// Every severity goes to the log file only, while the object lives.
class TLogCapture : public testing_support::TLogFileCapture {
 public:
  std::size_t Count(const std::string& part) const {
    const std::string text = Text();
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }
  // Offset of the first line holding part; npos when none does.
  std::size_t Find(const std::string& part) const { return Text().find(part); }
  bool WaitFor(const std::string& part, int timeoutMs = 5000) const {
    return testing_support::WaitUntil([&] { return Count(part) != 0; }, timeoutMs);
  }
};

// True once the thread, resumed before, has ended its body.
inline bool HasEnded(const TThread& thread) {
  os2::TID tid = thread.TID;
  return os2::DosWaitThread(&tid, os2::DCWW_NOWAIT) == os2::NO_ERROR;
}

inline bool EndsWithin(const TThread& thread, int timeoutMs) {
  return testing_support::WaitUntil([&] { return HasEnded(thread); }, timeoutMs);
}

}  // namespace thread_test
