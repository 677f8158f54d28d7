#pragma once
// For the EXEC tests: settings back at their defaults, the screen quiet, and every log
// line captured in a scratch log file, with lookups of message texts and trace values;
// COMSPEC as a test wants it; the named objects that exist; and a run that must end in
// time, so that a waiter that is never woken fails its test instead of hanging it.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "log/format.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "os/semaphore.h"
#include "platform/os2.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

class TExecTestLog : public testing_support::TLogFileCapture {
 public:
  struct Line {
    char severity;
    std::string text;
  };

  // Every line written so far: severity and text (after the thread id and the indent).
  std::vector<Line> Lines() const {
    std::stringstream content(Text());
    std::vector<Line> lines;
    std::string raw;
    while (std::getline(content, raw, '\n')) {
      if (!raw.empty() && raw.front() == '\r') raw.erase(0, 1);
      const std::size_t close = raw.find(']');
      if (raw.empty() || close == std::string::npos) continue;
      const std::size_t text = raw.find_first_not_of(' ', close + 1);
      lines.push_back({raw[0], text == std::string::npos ? "" : raw.substr(text)});
    }
    return lines;
  }

  // The catalogue text of id filled with args, as LogMessage writes it.
  static std::string Message(str_Type id, std::vector<TArg> args) { return FormatText(MessageText(id), args); }

  int Count(const std::string& text) const {
    int count = 0;
    for (const Line& line : Lines()) count += line.text == text ? 1 : 0;
    return count;
  }

  // The values traced under label, in order.
  std::vector<std::string> Traces(const std::string& label) const {
    std::vector<std::string> values;
    const std::string start = "Addr=";
    for (const Line& line : Lines()) {
      // "Addr=" 8 hex digits, a blank, label, "=", value, "."
      if (line.severity != '%' || line.text.rfind(start, 0) != 0 || line.text.size() < 14) continue;
      const std::string rest = line.text.substr(14);
      if (rest.rfind(label + "=", 0) != 0 || rest.back() != '.') continue;
      values.push_back(rest.substr(label.size() + 1, rest.size() - label.size() - 2));
    }
    return values;
  }
};

// Clears COMSPEC (and ComSpec) for the test and puts the original back afterwards.
class TComspec {
 public:
  TComspec() {
    if (const char* value = std::getenv("COMSPEC")) Saved = value;
    unsetenv("COMSPEC");
  }
  ~TComspec() {
    unsetenv("ComSpec");
    if (Saved) {
      setenv("COMSPEC", Saved->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }
  TComspec(const TComspec&) = delete;
  TComspec& operator=(const TComspec&) = delete;

 private:
  std::optional<std::string> Saved;
};

// The names of the named objects that begin with prefix (without regard to case), sorted.
inline std::vector<std::string> NamedObjects(const std::string& prefix) {
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  struct Found {
    std::string prefix;
    std::string (*lower)(std::string);
    std::vector<std::string> names;
  } found{lower(prefix), +lower, {}};
  os2::DosEnumNamedObjects(
      [](const os2::NamedObjectInfo& info, void* context) {
        auto* f = static_cast<Found*>(context);
        if (f->lower(info.name).rfind(f->prefix, 0) == 0) f->names.emplace_back(info.name);
      },
      &found);
  std::sort(found.names.begin(), found.names.end());
  return found.names;
}

// Runs work on a thread of its own. False when it had not ended within timeoutMs; every
// EXEC waiting for a session is then woken, so that the thread can still be joined.
inline bool EndsWithin(int timeoutMs, const std::function<void()>& work) {
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  std::thread thread([&] {
    work();
    done.set_value();
  });
  const bool inTime = ended.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  if (!inTime) {
    for (const std::string& name : NamedObjects("\\sem32\\WaitExit\\")) {
      TEventSem waiter;
      if (waiter.Open(name) == os2::NO_ERROR) waiter.Post();
    }
  }
  thread.join();
  return inTime;
}
