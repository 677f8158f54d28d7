#pragma once
// The events file as the readers see it, read line by line as they ask for lines, so that
// memory stays small whatever the file holds. A line ends at CR LF, CR or a bare LF; a 0x1A
// byte ends the text (nothing after it is read); a line longer than 255 characters keeps
// its first 255 and the rest is skipped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os2.h"

class TEventsText {
 public:
  // A text already in memory (tests, the fuzzer).
  explicit TEventsText(std::string bytes);
  // The open events file; the text owns the handle. A read that fails ends the text there
  // and is kept as ReadFailure.
  explicit TEventsText(os2::HFILE file);
  ~TEventsText();
  TEventsText(const TEventsText&) = delete;
  TEventsText& operator=(const TEventsText&) = delete;

  // Why a file could not be opened as an events file.
  struct TOpenFailure {
    os2::APIRET Code = os2::NO_ERROR;
    const char* Why = "";  // "cannot be read" or "is not a regular file"
  };
  // Opens the named events file; null, and why, when it cannot be used: the system's error
  // number when it cannot be opened (2 when it does not exist); 5, access denied, for one
  // that is not a regular file (a FIFO, a device), before anything is read from it.
  static std::unique_ptr<TEventsText> TryOpen(const std::string& name, TOpenFailure& failure);

  bool AtEnd() { return Peek() < 0; }
  // The next raw line (without its line end), cut at 255 characters; empty at the end.
  std::string NextRawLine();
  // The line NextRawLine gave last.
  const std::string& LastRawLine() const { return LastLine; }
  // The number of the line the readers took last (ReadLine counts each one it gives, also
  // the empty ones at the end of the text); 0 before the first.
  std::int32_t LineNumber() const { return Lines; }
  void CountLine() {
    // Wraps instead of overflowing; no events file comes near that many lines.
    Lines = static_cast<std::int32_t>(static_cast<std::uint32_t>(Lines) + 1u);
  }
  // The system's error of a read that failed (the text ended there); NO_ERROR while none did.
  os2::APIRET ReadFailure() const { return Failure; }

 private:
  // The byte at the read position, reading the next block when this one is used up; -1
  // at the end of the text.
  int Peek();
  bool Fill();

  std::string Buffer;
  std::size_t Position = 0;
  std::string LastLine;
  std::int32_t Lines = 0;
  bool Ended = false;
  os2::HFILE File = 0;
  bool FromFile = false;
  os2::APIRET Failure = os2::NO_ERROR;
};
