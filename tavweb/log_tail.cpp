// The lines of the file's end, each in UTF-8.

#include "tavweb/log_tail.h"

#include "base/output_settings.h"
#include "log/encoding.h"
#include "tavweb/file_end.h"

// Turns the raw end of the log file into at most `lines` lines, the oldest first. ReadLogTail
// fetches the bytes through ReadFileEnd and either passes its error on with the path or hands the
// bytes to LogLines, with the flag that tells whether the first line may be cut.
std::vector<std::string> LogLines(const std::string& piece, bool fromStart, std::size_t lines) {
  std::vector<std::string> all;
  std::size_t at = 0;
  if (!fromStart) {
    const std::size_t first = piece.find('\n');
    at = first == std::string::npos ? piece.size() : first + 1;
  }
  while (at < piece.size()) {
    std::size_t end = piece.find('\n', at);
    if (end == std::string::npos) end = piece.size();
    std::string line = piece.substr(at, end - at);
    // LF CR: the CR of the line before starts this one.
    if (!line.empty() && line.front() == '\r') line.erase(0, 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    all.push_back(LogForm.Encoding == encCp866 ? FromCp866(line) : line);
    at = end + 1;
  }
  // With LF CR endings "a\n\rb\n\r" gives "a", "b" and a lone CR that was stripped to an empty
  // entry; it must go before the lines are counted.
  if (!all.empty() && all.back().empty()) all.pop_back();
  if (all.size() > lines) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(lines));
  return all;
}

TLogTail ReadLogTail(const std::string& path, std::size_t lines, std::size_t bytes) {
  TLogTail tail;
  const TFileEnd end = ReadFileEnd(path, bytes);
  if (!end.Error.empty()) {
    tail.Error = "the log file " + path + " cannot be read: " + end.Error;
    return tail;
  }
  tail.Lines = LogLines(end.Bytes, end.FromStart, lines);
  return tail;
}
