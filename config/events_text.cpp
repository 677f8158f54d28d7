// The events file's text, cut into lines as the readers ask for them.

#include "config/events_text.h"

#include <algorithm>

namespace {
constexpr std::size_t kMaxLine = 255;
constexpr char kEndOfText = 0x1A;
}  // namespace

TEventsText::TEventsText(std::string bytes) : Bytes(std::move(bytes)) {
  const std::size_t end = Bytes.find(kEndOfText);
  if (end != std::string::npos) Bytes.resize(end);
}

std::string TEventsText::NextRawLine() {
  const std::size_t start = Position;
  std::size_t end = start;
  while (end < Bytes.size() && Bytes[end] != '\r' && Bytes[end] != '\n') ++end;
  Position = end;
  if (Position < Bytes.size()) {
    // CR LF is one line end; a bare CR or a bare LF is one too.
    const bool carriageReturn = Bytes[Position] == '\r';
    ++Position;
    if (carriageReturn && Position < Bytes.size() && Bytes[Position] == '\n') ++Position;
  }
  LastLine = Bytes.substr(start, std::min(end - start, kMaxLine));
  return LastLine;
}
