#pragma once
// The events file as the readers see it: the whole text in memory, read line by line.
// A line ends at CR LF, CR or a bare LF; a 0x1A byte ends the text; a line longer than
// 255 characters keeps its first 255.

#include <cstddef>
#include <string>
#include <string_view>

class TEventsText {
 public:
  explicit TEventsText(std::string bytes);
  bool AtEnd() const { return Position >= Bytes.size(); }
  // The next raw line (without its line end), cut at 255 characters; empty at the end.
  std::string NextRawLine();
  // The line NextRawLine gave last.
  const std::string& LastRawLine() const { return LastLine; }

 private:
  std::string Bytes;
  std::size_t Position = 0;
  std::string LastLine;
};
