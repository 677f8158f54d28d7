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
  };
  TState State = Written;
  os2::APIRET Code = os2::NO_ERROR;  // FirstDropped: why the line could not be written
  std::uint32_t Resumed = 0;         // the lines dropped before the file took lines again now
  std::string Name;                  // with FirstDropped or Resumed: the log file's name
};
// Builds the note that goes into the file first when it takes lines again after dropped
// ones, saying how many: the file shows where its gap is. Until the note fits, the lines
// are dropped as before.
using TDroppedNote = std::string (*)(const std::string& name, std::uint32_t dropped);
// Appends one line whole, or nothing of it. A write never waits: a FIFO whose reader does
// not read, a full disk drop the line. When a second has passed since the name was last
// looked at, the file that the name names now is opened first (FollowLogFileName). Without
// a note, the file takes lines again without one.
TLogWrite WriteLogFile(std::string_view line, TDroppedNote note = nullptr);

// When the log file's name now names another file, or none (logrotate renamed it, or
// somebody removed it), opens the name and writes there from now on; the lines written
// until then are in the file that was renamed. When the name cannot be opened, the file
// that is open stays. Called once a second while the daemon runs.
void FollowLogFileName();

bool LogFileIsOpen();
