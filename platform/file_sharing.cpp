// OS/2's "deny write" sharing on Linux: an exclusive open-file-description lock for
// writers, and a read lease taken and given back at once to find out whether anybody
// holds the file open for writing.

#include "platform/file_sharing.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <mutex>

namespace os2::internal {
namespace {

// NOTE: while a lease is held, a writer's open makes the kernel signal the holder with
// SIGIO, whose default action ends the process. The lease is held for two system calls
// only, but a daemon must not die in that window: SIGIO is ignored unless somebody has
// set it up for their own use.
void IgnoreLeaseBreakSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGIO, &ignore, nullptr);
  });
}

APIRET LockForWriting(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  // F_OFD_SETLK never sleeps, so it cannot be interrupted.
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return NO_ERROR;
  if (errno == EAGAIN || errno == EACCES) return ERROR_SHARING_VIOLATION;
  return NO_ERROR;  // no such locks here: nothing to keep others off with
}

APIRET CheckNoWriters(int fd) {
  IgnoreLeaseBreakSignal();
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return NO_ERROR;
  }
  // EAGAIN: open for writing somewhere. EACCES (not the owner), EINVAL (no leases on this
  // file system or leases switched off): the question cannot be asked.
  return errno == EAGAIN ? ERROR_SHARING_VIOLATION : NO_ERROR;
}

}  // namespace

APIRET ApplySharing(int fd, ULONG access, ULONG share) {
  if (share != OPEN_SHARE_DENYWRITE && share != OPEN_SHARE_DENYREADWRITE) return NO_ERROR;
  return access == OPEN_ACCESS_READONLY ? CheckNoWriters(fd) : LockForWriting(fd);
}

}  // namespace os2::internal
