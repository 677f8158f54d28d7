// Byte-range locks on an open file: OS/2's DosSetFileLocks as open-file-description locks,
// which belong to the open handle rather than to the process, so that two handles of one
// process exclude each other as two processes do.

#include <fcntl.h>

#include <cerrno>

#include "platform/file_table.h"
#include "platform/os2.h"

namespace os2 {
namespace {

bool Wanted(const FILELOCK* range) { return range != nullptr && range->lRange != 0; }

APIRET SetLock(int fd, const FILELOCK& range, short type, bool wait) {
  if (range.lOffset < 0 || range.lRange < 0) return ERROR_INVALID_PARAMETER;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = range.lOffset;
  lock.l_len = range.lRange;
  int result;
  do {
    result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return NO_ERROR;
  return errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : FromErrno(errno);
}

}  // namespace

APIRET DosSetFileLocks(HFILE hf, const FILELOCK* unlock, const FILELOCK* lock, ULONG timeout, ULONG flags) {
  if ((flags & ~LOCK_SHARED) != 0 || (timeout != SEM_INDEFINITE_WAIT && timeout != SEM_IMMEDIATE_RETURN))
    return ERROR_INVALID_PARAMETER;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  if (Wanted(unlock)) {
    const APIRET rc = SetLock(file->Fd, *unlock, F_UNLCK, false);
    if (rc != NO_ERROR) return rc;
  }
  if (!Wanted(lock)) return NO_ERROR;
  return SetLock(file->Fd, *lock, (flags & LOCK_SHARED) != 0 ? F_RDLCK : F_WRLCK, timeout == SEM_INDEFINITE_WAIT);
}

}  // namespace os2
