// The cleaned line reader with its comment rule, the tab helper and the fatal end of a
// bad events file.

#include "config/line_reader.h"

#include "base/fatal_handler.h"
#include "config/read_listener.h"
#include "log/format.h"
#include "log/log.h"

// No lock for either: the events file is read on the main thread before the threads that
// run events start, and only the reader and its listener use them.
std::int32_t LineNumber = 0;

namespace {

TReadListener* Listener = nullptr;

// The comment starts at the first ";", unless that ";" lies inside the first pair of
// double quotes; then it starts at the first ";" after the closing quote.
std::string RemoveComment(std::string line) {
  const std::size_t semicolon = line.find(';');
  if (semicolon == std::string::npos) return line;
  if (semicolon == 0) return {};
  const std::size_t open = line.find('"');
  const std::size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
  std::size_t cut = semicolon;
  if (close != std::string::npos && open < semicolon && semicolon < close) cut = line.find(';', close + 1);
  if (cut != std::string::npos) line.resize(cut);
  return line;
}

}  // namespace

std::string ReadLine(TEventsText& file) {
  std::string line;
  if (!file.AtEnd()) {
    line = file.NextRawLine();
    if (!line.empty()) line = Trim(TabsToSpaces(line));
    line = Trim(RemoveComment(std::move(line)));
  }
  // Wraps instead of overflowing; no events file comes near that many lines.
  LineNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(LineNumber) + 1u);
  return line;
}

std::string TabsToSpaces(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c == '\t') c = ' ';
  }
  return result;
}

void ConfigError(errType kind, std::string_view text) {
  const TArg errorArgs[] = {TArg(text)};
  LogMessage({ErrorArgument(kind, errorArgs), LineNumber}, str_SyntaxError);
  EndOnConfigFailure(1);
}

void SetReadListener(TReadListener* listener) { Listener = listener; }
TReadListener* ReadListener() { return Listener; }

void EndOnConfigFailure(int exitCode) {
  CallFatalHandler(exitCode);
  // Only the main thread and possibly the Exec Manager run while the file is read; end
  // at once without running static destructors under that thread's feet, but leave the
  // namespace of named objects as a normal end does. Every log line has already gone out
  // in its own write.
  os2::EndProcess(exitCode);
}

void CannotReadEventsFile(const std::string& name, os2::APIRET rc, std::string_view why) {
  os2::WriteStandardError("tarvonel: the events file \"" + name + "\" " + std::string(why) + " (error " +
                          std::to_string(rc) + ")\n");
  EndOnConfigFailure(static_cast<int>(rc));
}
