#pragma once
// What one operation of the last-run store works on: the file itself, or the copy of it
// that a tool plays the daemon's checks on. The records, the index and the error rules
// are the same over both.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/os2.h"

class TLastRunBytes {
 public:
  // Open, a regular file (or a missing one, for the copy) and locked for the operation.
  virtual bool Usable() const = 0;
  // The state of the bytes as of the operation's start or its last write.
  virtual const os2::FILEIDENTITY& Identity() const = 0;
  // Reads up to length bytes at position; the count read, fewer only at the end or when
  // the read failed.
  virtual std::size_t ReadAt(std::uint64_t position, unsigned char* target, std::size_t length) = 0;
  // Writes all length bytes at position; false when that failed.
  virtual bool WriteAt(std::uint64_t position, const unsigned char* data, std::size_t length) = 0;

 protected:
  ~TLastRunBytes() = default;
};

// Every operation of every process locks this range of the file, so that they exclude
// each other however long the file is.
inline constexpr os2::FILELOCK kLastRunLockRange{0, std::numeric_limits<os2::LONG>::max()};
