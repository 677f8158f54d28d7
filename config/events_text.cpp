// The events file's text, read block by block and cut into lines as the readers ask for
// them.

#include "config/events_text.h"

#include <algorithm>
#include <string_view>


namespace {

// Delivers the events text as raw lines, from a string or from an open file. NextRawLine asks Peek
// whether a byte is left, and Peek calls Fill for the next block once Buffer is used up. Position
// is an index into the current block only and goes back to 0 with each block read. Once Ended is
// set, it stays set.
constexpr std::size_t kMaxLine = 255;
constexpr char kEndOfText = 0x1A;
constexpr std::string_view kLineStops("\r\n\x1A", 3);
constexpr std::size_t kBlockSize = 65536;
constexpr const char* kCannotBeRead = "cannot be read";

// Other programs may keep the file open and write to it meanwhile, and child processes do not
// inherit the handle.
constexpr os2::ULONG kReadMode = os2::OPEN_ACCESS_READONLY | os2::OPEN_SHARE_DENYNONE | os2::OPEN_FLAGS_NOINHERIT;

}  // namespace

TEventsText::TEventsText(std::string bytes) : Buffer(std::move(bytes)) {}

TEventsText::TEventsText(os2::HFILE file) : File(file), FromFile(true) {}

TEventsText::~TEventsText() {
  if (FromFile) os2::DosClose(File);
}

std::unique_ptr<TEventsText> TEventsText::TryOpen(const std::string& name, TOpenFailure& failure) {
  os2::HFILE file = 0;
  os2::ULONG action = 0;
  const os2::APIRET rc = os2::DosOpen(name.c_str(), &file, &action, 0, os2::FILE_NORMAL,
                                      os2::OPEN_ACTION_OPEN_IF_EXISTS | os2::OPEN_ACTION_FAIL_IF_NEW, kReadMode,
                                      nullptr);
  if (rc != os2::NO_ERROR) {
    failure = {rc, kCannotBeRead};
    return nullptr;
  }
  auto text = std::make_unique<TEventsText>(file);
  // A FIFO or a device would never end, or never begin.
  os2::ULONG type = 0;
  os2::ULONG attribute = 0;
  const os2::APIRET typeRc = os2::DosQueryHType(file, &type, &attribute);
  if (typeRc != os2::NO_ERROR) {
    failure = {typeRc, kCannotBeRead};
    return nullptr;
  }
  if (type != os2::HANDTYPE_FILE) {
    failure = {os2::ERROR_ACCESS_DENIED, "is not a regular file"};
    return nullptr;
  }
  return text;
}

int TEventsText::Peek() {
  if (Ended) return -1;
  if (Position == Buffer.size() && !Fill()) {
    Ended = true;
    return -1;
  }
  const char c = Buffer[Position];
  if (c == kEndOfText) {
    Ended = true;
    return -1;
  }
  // The cast keeps bytes from 0x80 up positive, so none is mistaken for the -1 of the end.
  return static_cast<unsigned char>(c);
}

bool TEventsText::Fill() {
  if (!FromFile) return false;
  Buffer.resize(kBlockSize);
  os2::ULONG actual = 0;
  const os2::APIRET rc = os2::DosRead(File, Buffer.data(), static_cast<os2::ULONG>(Buffer.size()), &actual);
  if (rc != os2::NO_ERROR) {
    Failure = rc;
    Buffer.clear();
    Position = 0;
    return false;
  }
  Buffer.resize(actual);
  Position = 0;
  return actual > 0;
}

std::string TEventsText::NextRawLine() {
  std::string line;
  while (Peek() >= 0) {
    // The part of the line that this block holds.
    const std::size_t stop = std::min(Buffer.find_first_of(kLineStops, Position), Buffer.size());
    // Once 255 characters are held the count is 0: the rest is passed over without being stored.
    line.append(Buffer, Position, std::min(stop - Position, kMaxLine - line.size()));
    Position = stop;
    // The line may go on in the next block, which Peek loads.
    if (stop == Buffer.size()) continue;
    const char end = Buffer[Position];
    if (end == kEndOfText) break;
    ++Position;
    // CR LF is one line end; a bare CR or a bare LF is one too.
    if (end == '\r' && Peek() == '\n') ++Position;
    break;
  }
  LastLine = std::move(line);
  return LastLine;
}
