#pragma once
// One opening of the last-run file: opened (created when missing) for reading and writing
// with every other opener welcome, and locked against the operations of every other
// process and handle until it is closed again or unlocked between two operations. Not
// shared between threads; the store's own lock serialises its users.

#include <cstddef>
#include <cstdint>
#include <string>

#include "events/last_run_bytes.h"
#include "platform/os2.h"

class TLastRunFile final : public TLastRunBytes {
 public:
  explicit TLastRunFile(const std::string& name);
  ~TLastRunFile();
  TLastRunFile(const TLastRunFile&) = delete;
  TLastRunFile& operator=(const TLastRunFile&) = delete;

  // Open, a regular file (a FIFO would stop every reader) and locked.
  bool Usable() const override { return IsUsable; }
  const os2::FILEIDENTITY& Identity() const override { return State; }
  std::size_t ReadAt(std::uint64_t position, unsigned char* target, std::size_t length) override;
  bool WriteAt(std::uint64_t position, const unsigned char* data, std::size_t length) override;
  // Gives the lock back and keeps the file open; not usable until Relock.
  void Unlock();
  // Takes the lock again, and the file's state with it from one look at its name; false
  // when the lock cannot be had, or when the name no longer reaches this file (deleted,
  // replaced, renamed away: an open by name would reach another file, or none).
  bool Relock();

 private:
  bool TakeLock();
  bool Seek(std::uint64_t position);
  bool Refresh();

  std::string FileName;
  os2::HFILE Handle = 0;
  bool IsOpen = false;
  bool IsRegular = false;  // open on a regular file
  bool IsLocked = false;
  bool IsUsable = false;
  os2::FILEIDENTITY State{};
};

// Two states of a file are the same when nothing tells them apart.
bool SameState(const os2::FILEIDENTITY& a, const os2::FILEIDENTITY& b);
