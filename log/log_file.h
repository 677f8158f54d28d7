#pragma once
// The one program-wide log file. One lock serialises opening, closing and writing, so no
// line ever goes to a closed file. Nothing here reports anything: a write tells its caller
// when lines begin to be dropped and when writing works again, and the caller says so.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os2.h"

void StartLogFile(const std::string& name);
void OpenLogFile();
void CloseLogFile();

// What became of a line handed to the log file.
struct TLogWrite {
  enum TState : std::uint8_t {
    Written,       // the whole line is in the file
    NotOpen,       // no file is open: nothing to write to
    FirstDropped,  // the first line that could not be written since the last one that was
    Dropped,       // one more
    Resumed,       // written, after lines that could not be
  };
  TState State = Written;
  os2::APIRET Code = os2::NO_ERROR;  // FirstDropped: why the line could not be written
  std::uint32_t DroppedLines = 0;    // Resumed: the lines dropped since the last one written
  std::string Name;                  // FirstDropped and Resumed: the log file's name
};
// Appends one line whole, or nothing of it. A write never waits: a FIFO whose reader does
// not read, a full disk drop the line. When a second has passed since the name was last
// looked at, the file that the name names now is opened first (FollowLogFileName).
TLogWrite WriteLogFile(std::string_view line);

// When the log file's name now names another file, or none (logrotate renamed it, or
// somebody removed it), opens the name and writes there from now on; the lines written
// until then are in the file that was renamed. When the name cannot be opened, the file
// that is open stays. Called once a second while the daemon runs.
void FollowLogFileName();

bool LogFileIsOpen();
