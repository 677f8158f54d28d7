// The program-wide log file: opened for appending with writes denied to other processes,
// closed and opened again on request. Every line goes to the end of the file as it is when
// the line is written, so lines another program appends stay, and a file emptied under the
// daemon (logrotate's copytruncate) goes on from its new start. Opening never waits, so a
// FIFO without a reader leaves the daemon writing to the screen only. One lock guards the
// name, handle and open flag.

#include "log/log_file.h"

#include <mutex>

#include "log/format.h"
#include "platform/os2.h"

namespace {

struct TLogFile {
  std::mutex Lock;
  std::string Name;        // guarded by Lock
  os2::HFILE Handle = 0;   // guarded by Lock
  bool IsOpen = false;     // guarded by Lock
};

TLogFile& File() {
  static TLogFile file;
  return file;
}

void CloseLocked(TLogFile& file) {
  if (!file.IsOpen) return;
  os2::DosClose(file.Handle);
  file.Handle = 0;
  file.IsOpen = false;
}

void OpenLocked(TLogFile& file) {
  if (file.IsOpen || file.Name.empty()) return;
  os2::HFILE handle = 0;
  os2::ULONG action = 0;
  const os2::APIRET rc =
      os2::DosOpen(file.Name.c_str(), &handle, &action, 0, os2::FILE_NORMAL,
                   os2::OPEN_ACTION_CREATE_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS,
                   os2::OPEN_ACCESS_WRITEONLY | os2::OPEN_SHARE_DENYWRITE | os2::OPEN_FLAGS_APPEND, nullptr);
  if (rc != os2::NO_ERROR) return;
  file.Handle = handle;
  file.IsOpen = true;
}

}  // namespace

void StartLogFile(const std::string& name) {
  TLogFile& file = File();
  std::lock_guard guard(file.Lock);
  // Called once at start-up, when nothing is open; a file left open would keep its lock.
  CloseLocked(file);
  file.Name = name.substr(0, kShortStringMax);
  OpenLocked(file);
}

void OpenLogFile() {
  TLogFile& file = File();
  std::lock_guard guard(file.Lock);
  OpenLocked(file);
}

void CloseLogFile() {
  TLogFile& file = File();
  std::lock_guard guard(file.Lock);
  CloseLocked(file);
}

// A write that fails is ignored; the next line is tried again.
void WriteLogFile(std::string_view line) {
  TLogFile& file = File();
  std::lock_guard guard(file.Lock);
  if (!file.IsOpen) return;
  os2::ULONG written = 0;
  os2::DosWrite(file.Handle, line.data(), static_cast<os2::ULONG>(line.size()), &written);
}

bool LogFileIsOpen() {
  TLogFile& file = File();
  std::lock_guard guard(file.Lock);
  return file.IsOpen;
}
