// The cleaned line reader with its comment rule, and the tab helper.

#include "config/line_reader.h"

namespace {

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
  file.CountLine();
  return line;
}

std::string TabsToSpaces(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c == '\t') c = ' ';
  }
  return result;
}
