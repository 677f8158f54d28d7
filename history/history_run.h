#pragma once
// THistoryRun: what the history keeps of one run of an event. It owns its texts, since it
// is written on another thread after the run has ended.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using THistoryTime = std::chrono::system_clock::time_point;

struct THistoryCommand {
  std::string Command;  // EXEC's command line, or "REXX"
  std::int32_t Status = 0;
};

struct THistoryRun {
  std::string Event;
  unsigned Group = 0;
  std::string Trigger;
  THistoryTime Started;
  THistoryTime Ended;
  bool Failed = false;
  std::vector<THistoryCommand> Commands;  // in the order they ran
};

// "2027-01-03T09:04:05.123Z": the moment in UTC with milliseconds, the form of the
// history's times (their text order is their time order).
std::string HistoryTimeText(THistoryTime moment);
