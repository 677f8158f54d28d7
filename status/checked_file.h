#pragma once
// The events file read exactly as the daemon reads it, through its own reader, with what
// tavcheck needs beside the events: each event's header and command lines as the file
// holds them and as the reader cleaned them, and the first fatal error in the daemon's
// words. Reading builds the events without named objects and writes nothing anywhere:
// the time events get a simulated clock and a copy of the last-run file in memory, which
// live as long as the events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event_list.h"
#include "events/last_run_copy_store.h"
#include "status/simulated_clock.h"
#include "platform/os2.h"

struct TSourceLine {
  std::int32_t Number = 0;
  std::string Raw;
  std::string Cleaned;
};

struct TCommandSource {
  TSourceLine Line;
  std::string Keyword;  // upper-cased
  std::string Operand;  // the rest of the cleaned line
  std::vector<TSourceLine> Rexx;  // the procedure's lines, for REXX
};

struct TEventSource {
  TSourceLine Header;
  std::string TypeWord;  // upper-cased: TIME or EVERY for a time event
  std::string Arguments;
  std::vector<TCommandSource> Commands;
};

struct TSyntaxError {
  std::int32_t Line = 0;
  std::string Text;  // the daemon's message text, in its language and as its screen shows it
  std::string Utf8;  // the same in UTF-8
};

struct TCheckedFile {
  std::string Name;
  // Before Events, which use them.
  std::unique_ptr<TSimulatedClock> Clock;
  std::unique_ptr<TLastRunCopyStore> LastRuns;
  os2::APIRET ReadError = os2::NO_ERROR;  // the file could not be read at all
  std::string ReadWhy;                    // then: "cannot be read" or "is not a regular file"
  std::optional<TSyntaxError> Error;
  std::unique_ptr<TEventList> Events;  // null unless the whole file loaded
  std::vector<TEventSource> Sources;   // one per event of Events, in file order

  bool Loaded() const { return Events != nullptr; }
};

// Reads the named file with the settings as they stand, its time events built at the
// moment startedAt against a copy of the last-run file lastRunName.
TCheckedFile CheckEventsFile(const std::string& name, const os2::DATETIME& startedAt, const std::string& lastRunName);
