// One opening of the last-run file: open or create, the lock held until the close, and
// reads and writes at a position.

#include "events/last_run_file.h"

#include <limits>

#include "platform/time_arithmetic.h"

namespace {

constexpr os2::ULONG kMode = os2::OPEN_ACCESS_READWRITE | os2::OPEN_SHARE_DENYNONE | os2::OPEN_FLAGS_NOINHERIT;
// Positions beyond what a 32-bit file pointer reaches fail, as on the system the file
// format comes from.
constexpr std::uint64_t kFurthestPosition = std::numeric_limits<os2::LONG>::max();

}  // namespace

bool SameState(const os2::FILEIDENTITY& a, const os2::FILEIDENTITY& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         os2::SameTime(a.lastWrite, b.lastWrite) && os2::SameTime(a.lastChange, b.lastChange);
}

// NOTE: a file that cannot be opened as it exists is not created over: on Linux that
// create would fail for the same reason, and one daemon replacing the file that another
// has just created would throw away its records. A new file is empty; the caller gives
// it its count under the lock.
TLastRunFile::TLastRunFile(const std::string& name) : FileName(name) {
  os2::ULONG action = 0;
  IsOpen = os2::DosOpen(name.c_str(), &Handle, &action, 0, os2::FILE_NORMAL,
                        os2::OPEN_ACTION_OPEN_IF_EXISTS | os2::OPEN_ACTION_CREATE_IF_NEW, kMode, nullptr) == 0;
  if (!IsOpen) return;
  os2::ULONG type = 0;
  os2::ULONG attribute = 0;
  if (os2::DosQueryHType(Handle, &type, &attribute) != 0 || type != os2::HANDTYPE_FILE) return;
  IsRegular = true;
  IsUsable = TakeLock() && Refresh();
}

void TLastRunFile::Unlock() {
  if (IsLocked) os2::DosSetFileLocks(Handle, &kLastRunLockRange, nullptr, os2::SEM_INDEFINITE_WAIT, 0);
  IsLocked = false;
  IsUsable = false;
}

bool TLastRunFile::TakeLock() {
  if (!IsRegular) return false;
  if (!IsLocked) {
    if (os2::DosSetFileLocks(Handle, nullptr, &kLastRunLockRange, os2::SEM_INDEFINITE_WAIT, 0) != 0) return false;
    IsLocked = true;
  }
  return true;
}

// The name is looked at after the lock is taken, so that the operation works on the file
// that has the name when it starts. While the name reaches this file, what it tells of
// the file is what a look at the open file would tell, so that one look serves both.
bool TLastRunFile::Relock() {
  IsUsable = false;
  if (!TakeLock()) return false;
  os2::FILEIDENTITY named{};
  if (os2::QueryPathIdentity(FileName.c_str(), &named) != 0 || named.device != State.device ||
      named.inode != State.inode) {
    return false;
  }
  State = named;
  IsUsable = true;
  return true;
}

TLastRunFile::~TLastRunFile() {
  if (IsOpen) os2::DosClose(Handle);
}

bool TLastRunFile::Refresh() { return os2::QueryFileIdentity(Handle, &State) == 0; }

bool TLastRunFile::Seek(std::uint64_t position) {
  if (position > kFurthestPosition) return false;
  os2::ULONG reached = 0;
  return os2::DosSetFilePtr(Handle, static_cast<os2::LONG>(position), os2::FILE_BEGIN, &reached) == 0;
}

std::size_t TLastRunFile::ReadAt(std::uint64_t position, unsigned char* target, std::size_t length) {
  if (!IsUsable || position > kFurthestPosition) return 0;
  os2::ULONG actual = 0;
  if (os2::ReadFileAt(Handle, position, target, static_cast<os2::ULONG>(length), &actual) != 0) return 0;
  return actual;
}

bool TLastRunFile::WriteAt(std::uint64_t position, const unsigned char* data, std::size_t length) {
  if (!IsUsable || !Seek(position)) return false;
  os2::ULONG actual = 0;
  const bool written = os2::DosWrite(Handle, data, static_cast<os2::ULONG>(length), &actual) == 0 && actual == length;
  // The file's new state is this process's own doing (nobody else holds the lock).
  Refresh();
  return written;
}
