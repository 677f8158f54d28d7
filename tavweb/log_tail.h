#pragma once
// The last lines of the daemon's log file, in UTF-8: the file is written in code page 866
// with lines ending LF CR unless TARVONEL_CHARSET=UTF-8 (then UTF-8, LF), as the log form
// of the output settings says. Read-only, without a lock: a line being written may be cut.

#include <cstddef>
#include <string>
#include <vector>

struct TLogTail {
  std::string Error;  // why the file could not be read; empty when it was
  std::vector<std::string> Lines;  // the oldest first
};

inline constexpr std::size_t kLogTailLines = 200;
inline constexpr std::size_t kLogTailBytes = 64 * 1024;

TLogTail ReadLogTail(const std::string& path, std::size_t lines = kLogTailLines, std::size_t bytes = kLogTailBytes);
// The lines of a piece of the log's end in the log form's encoding; the first, cut, line
// is left out when the piece does not start the file.
std::vector<std::string> LogLines(const std::string& piece, bool fromStart, std::size_t lines);
