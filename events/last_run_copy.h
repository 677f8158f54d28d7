#pragma once
// The last-run file as a tool sees it that plays the daemon's checks through without
// leaving a trace: the store's operations read and change a copy, and the file is never
// created, written or locked for writing. The file is opened read-only at the first
// operation and kept open; each byte is read from it the first time an operation needs
// it and kept, so what the file says later does not change what the copy said (up to a
// bound, past which bytes that were only read are read again). Writes stay in the copy.
// A missing file is an empty copy, as the daemon would create it; a file that cannot be
// opened for reading, or is not a regular file, leaves every operation unusable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/last_run_bytes.h"
#include "platform/os2.h"

// Kept in memory, what the first operation found of the file: it was read, it does not
// exist (the copy starts empty, as the daemon would create it), or it cannot be used, with
// the system's error (5 for a file that is not a regular file); nothing before the first
// operation.
struct TLastRunCopyState {
  enum TKind { None, Read, Missing, Unusable } Kind = None;
  os2::APIRET Error = os2::NO_ERROR;
};

class TLastRunCopy final : public TLastRunBytes {
 public:
  TLastRunCopy() = default;
  ~TLastRunCopy();
  TLastRunCopy(const TLastRunCopy&) = delete;
  TLastRunCopy& operator=(const TLastRunCopy&) = delete;

  // Around each operation of the store; the first opens the named file.
  void Begin(const std::string& name);
  void End();
  // What the first operation found.
  TLastRunCopyState Found() const { return FoundState; }

  bool Usable() const override { return InOperation; }
  const os2::FILEIDENTITY& Identity() const override { return State; }
  std::size_t ReadAt(std::uint64_t position, unsigned char* target, std::size_t length) override;
  bool WriteAt(std::uint64_t position, const unsigned char* data, std::size_t length) override;

 private:
  using TPage = std::vector<unsigned char>;
  void Open(const std::string& name);
  os2::APIRET Lock();
  // The page of that number, read from the file when it is not kept yet; null when the
  // read failed.
  const TPage* PageToRead(std::uint64_t number);
  TPage* PageToWrite(std::uint64_t number);
  bool Load(std::uint64_t number, TPage& page);

  bool Opened = false;  // the first operation has come
  bool Readable = false;
  TLastRunCopyState FoundState;
  bool HasFile = false;
  os2::HFILE Handle = 0;
  bool Locked = false;
  bool Sized = false;
  bool InOperation = false;
  os2::FILEIDENTITY State{};  // the file's at the opening, with the copy's size
  std::uint64_t FileSize = 0;
  std::unordered_map<std::uint64_t, TPage> Pages;
  TPage Passing;  // a page read but not kept
};
