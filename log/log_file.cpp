// The program-wide log file: opened for appending with writes denied to other processes,
// closed and opened again on request. Every line goes to the end of the file as it is when
// the line is written, so lines another program appends stay, and a file emptied under the
// daemon goes on from its new start. Opening never waits, so a FIFO without a reader leaves
// the daemon writing to the screen only, and writing never waits either, so a reader that
// stops reading costs lines, never a stalled daemon. A line goes whole or not at all.
// The name is followed: a file renamed away (log rotation) or removed is replaced by what
// the name names, at most a second later. One lock guards the state.

#include "log/log_file.h"

#include <chrono>
#include <limits>

#include "log/format.h"
#include "platform/thread_annotations.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kLookInterval = std::chrono::seconds(1);

struct TLogFile {
  TMutex Lock;
  std::string Name GUARDED_BY(Lock);
  os2::HFILE Handle GUARDED_BY(Lock) = 0;
  bool IsOpen GUARDED_BY(Lock) = false;
  os2::FILEIDENTITY Opened GUARDED_BY(Lock) = {};     // the file that Handle reaches
  TClock::time_point LastLook GUARDED_BY(Lock) = {};  // when the name was last looked at
  std::uint32_t Dropped GUARDED_BY(Lock) = 0;         // lines not written since the last one that was
};

TLogFile& File() {
  static TLogFile file;
  return file;
}

void CloseLocked(TLogFile& file) REQUIRES(file.Lock) {
  if (!file.IsOpen) return;
  os2::DosClose(file.Handle);
  file.Handle = 0;
  file.IsOpen = false;
}

// The name opened for appending, the file's identity with it; false when it cannot be.
bool OpenName(const std::string& name, os2::HFILE* handle, os2::FILEIDENTITY* identity) {
  os2::ULONG action = 0;
  const os2::APIRET rc = os2::DosOpen(
      name.c_str(), handle, &action, 0, os2::FILE_NORMAL, os2::OPEN_ACTION_CREATE_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS,
      os2::OPEN_ACCESS_WRITEONLY | os2::OPEN_SHARE_DENYWRITE | os2::OPEN_FLAGS_APPEND | os2::OPEN_FLAGS_NEVER_WAIT,
      nullptr);
  if (rc != os2::NO_ERROR) return false;
  *identity = {};
  os2::QueryFileIdentity(*handle, identity);
  return true;
}

void OpenLocked(TLogFile& file) REQUIRES(file.Lock) {
  if (file.IsOpen || file.Name.empty()) return;
  if (!OpenName(file.Name, &file.Handle, &file.Opened)) return;
  file.IsOpen = true;
  file.LastLook = TClock::now();
}

// The new file is opened before the old one is closed: when the name cannot be opened
// (another daemon holds it, its folder is gone), the lines keep going to the old one.
void FollowLocked(TLogFile& file) REQUIRES(file.Lock) {
  file.LastLook = TClock::now();
  if (!file.IsOpen) return;
  os2::FILEIDENTITY named{};
  if (os2::QueryPathIdentity(file.Name.c_str(), &named) == os2::NO_ERROR && named.device == file.Opened.device &&
      named.inode == file.Opened.inode) {
    return;
  }
  os2::HFILE handle = 0;
  os2::FILEIDENTITY identity{};
  if (!OpenName(file.Name, &handle, &identity)) return;
  os2::DosClose(file.Handle);
  file.Handle = handle;
  file.Opened = identity;
}

void CountDropped(TLogFile& file) REQUIRES(file.Lock) {
  // The count is shown as a "%d" cell.
  if (file.Dropped < static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) ++file.Dropped;
}

os2::APIRET WriteLocked(TLogFile& file, std::string_view bytes) REQUIRES(file.Lock) {
  return os2::WriteWhole(file.Handle, bytes.data(), static_cast<os2::ULONG>(bytes.size()));
}

TLogWrite Outcome(TLogWrite::TState state) {
  TLogWrite outcome;
  outcome.State = state;
  return outcome;
}

}  // namespace

void StartLogFile(const std::string& name) {
  TLogFile& file = File();
  TLock guard(file.Lock);
  // Called once at start-up, when nothing is open; a file left open would keep its lock.
  CloseLocked(file);
  file.Name = name.substr(0, kShortStringMax);
  file.Dropped = 0;
  OpenLocked(file);
}

void OpenLogFile() {
  TLogFile& file = File();
  TLock guard(file.Lock);
  OpenLocked(file);
}

void CloseLogFile() {
  TLogFile& file = File();
  TLock guard(file.Lock);
  CloseLocked(file);
}

// A line that cannot be written is dropped; the next line is tried again.
TLogWrite WriteLogFile(std::string_view line, TDroppedNote note) {
  TLogFile& file = File();
  TLock guard(file.Lock);
  if (!file.IsOpen) return Outcome(TLogWrite::NotOpen);
  if (TClock::now() - file.LastLook >= kLookInterval) FollowLocked(file);
  TLogWrite result;
  if (file.Dropped > 0 && note != nullptr) {
    if (WriteLocked(file, note(file.Name, file.Dropped)) != os2::NO_ERROR) {
      CountDropped(file);
      return Outcome(TLogWrite::Dropped);
    }
    result.Resumed = file.Dropped;
    result.Name = file.Name;
    file.Dropped = 0;
  }
  const os2::APIRET rc = WriteLocked(file, line);
  if (rc != os2::NO_ERROR) {
    CountDropped(file);
    result.State = file.Dropped == 1 ? TLogWrite::FirstDropped : TLogWrite::Dropped;
    result.Code = rc;
    result.Name = file.Name;
    return result;
  }
  if (file.Dropped > 0) {
    result.Resumed = file.Dropped;
    result.Name = file.Name;
    file.Dropped = 0;
  }
  return result;
}

void FollowLogFileName() {
  TLogFile& file = File();
  TLock guard(file.Lock);
  FollowLocked(file);
}

bool LogFileIsOpen() {
  TLogFile& file = File();
  TLock guard(file.Lock);
  return file.IsOpen;
}
