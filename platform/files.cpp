// The file calls: DosOpen with OS/2's open actions, access and sharing modes, the calls on
// an open handle (read, write, position, handle type, identity, standard information), the
// standard information of a path, and DosDelete.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "platform/descriptor_io.h"
#include "platform/file_sharing.h"
#include "platform/file_support.h"
#include "platform/file_table.h"
#include "platform/os2.h"

namespace os2 {
namespace {

constexpr ULONG ExistsActionMask = 0x000F;
constexpr ULONG NewActionMask = 0x00F0;
constexpr ULONG AccessMask = 0x0007;
constexpr ULONG ShareMask = 0x0070;
// A create that keeps meeting a file that vanishes again gives up after this many tries.
constexpr int OpenAttempts = 8;

ULONG Saturated(long long value) {
  if (value < 0) return 0;
  return static_cast<ULONG>(std::min<long long>(value, std::numeric_limits<ULONG>::max()));
}

timespec ToTimespec(const statx_timestamp& stamp) {
  return timespec{static_cast<time_t>(stamp.tv_sec), static_cast<long>(stamp.tv_nsec)};
}

// NOTE: every open is made without blocking, so that a FIFO without a reader or a device
// that waits (for a carrier, say) cannot stop the caller: a writer to such a FIFO fails at
// once. A regular file under another process's lease answers EWOULDBLOCK instead of
// waiting for the lease to be given back (the presence test holds one for two system
// calls); only then is the open made again, waiting.
int OpenName(const char* name, int flags, mode_t mode) {
  const int fd = open(name, flags | O_NONBLOCK, mode);
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  return open(name, flags, mode);
}

// The open itself: the descriptor, or -1 with *rc set; *action tells what happened.
int OpenDescriptor(const char* name, ULONG existsAction, ULONG newAction, int flags, mode_t mode, ULONG* action,
                   APIRET* rc) {
  const int createFlags = flags | O_CREAT | O_EXCL;
  if (existsAction == OPEN_ACTION_FAIL_IF_EXISTS) {
    const int fd = OpenName(name, createFlags, mode);
    if (fd >= 0) {
      *action = FILE_CREATED;
      return fd;
    }
    *rc = errno == EEXIST ? ERROR_FILE_EXISTS : internal::OpenErrorCode(name, errno);
    return -1;
  }
  for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
    int fd = OpenName(name, flags, 0);
    if (fd >= 0) {
      *action = FILE_EXISTED;
      return fd;
    }
    if (errno != ENOENT || newAction != OPEN_ACTION_CREATE_IF_NEW) {
      *rc = internal::OpenErrorCode(name, errno);
      return -1;
    }
    fd = OpenName(name, createFlags, mode);
    if (fd >= 0) {
      *action = FILE_CREATED;
      return fd;
    }
    if (errno != EEXIST) {
      *rc = internal::OpenErrorCode(name, errno);
      return -1;
    }
  }
  *rc = ERROR_SHARING_VIOLATION;
  return -1;
}

void FillIdentity(const struct stat& status, FILEIDENTITY* identity) {
  identity->device = status.st_dev;
  identity->inode = status.st_ino;
  identity->size = static_cast<std::uint64_t>(status.st_size);
  identity->lastWrite = status.st_mtim;
  identity->lastChange = status.st_ctim;
  identity->links = static_cast<std::uint64_t>(status.st_nlink);
}

// The code of a write that failed; ERROR_PIPE_BUSY for one that would have waited, on a
// handle whose writes never wait.
APIRET WriteErrorCode(int error) {
  if (error == 0) return NO_ERROR;
  return error == EAGAIN || error == EWOULDBLOCK ? ERROR_PIPE_BUSY : FromErrno(error);
}

// Cuts off the last `count` bytes that this descriptor wrote, when they are still the end
// of the file: with O_APPEND the position after a write is the end of what it wrote. A
// file that grew beyond them holds another writer's bytes after them and stays as it is.
void TakeBack(int fd, std::size_t count) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat status {};
  if (end < static_cast<off_t>(count) || fstat(fd, &status) != 0 || status.st_size != end) return;
  [[maybe_unused]] const int ignored = ftruncate(fd, end - static_cast<off_t>(count));
}

}  // namespace

APIRET DosOpen(const char* name, HFILE* phf, ULONG* action, ULONG size, ULONG attribute, ULONG openFlags,
               ULONG openMode, void*) {
  if (name == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
  const ULONG existsAction = openFlags & ExistsActionMask;
  const ULONG newAction = openFlags & NewActionMask;
  const ULONG access = openMode & AccessMask;
  const ULONG share = openMode & ShareMask;
  if ((openFlags & ~(ExistsActionMask | NewActionMask)) != 0 || existsAction > OPEN_ACTION_REPLACE_IF_EXISTS ||
      (newAction != OPEN_ACTION_FAIL_IF_NEW && newAction != OPEN_ACTION_CREATE_IF_NEW) ||
      (existsAction == OPEN_ACTION_FAIL_IF_EXISTS && newAction == OPEN_ACTION_FAIL_IF_NEW) ||
      access > OPEN_ACCESS_READWRITE || share == 0) {
    return ERROR_INVALID_PARAMETER;
  }

  int flags = O_CLOEXEC | O_NOCTTY;
  if (access == OPEN_ACCESS_READONLY) {
    flags |= O_RDONLY;
  } else {
    flags |= access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR;
    if ((openMode & OPEN_FLAGS_APPEND) != 0) flags |= O_APPEND;
  }
  const mode_t mode = (attribute & FILE_READONLY) != 0 ? 0444 : 0666;

  ULONG done = FILE_EXISTED;
  APIRET rc = NO_ERROR;
  const int fd = OpenDescriptor(name, existsAction, newAction, flags, mode, &done, &rc);
  if (fd < 0) return rc;

  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  // Kept: from now on reads and writes wait as they do on any file, unless the caller
  // asked for writes that never wait. A regular file never makes them wait, with or
  // without the flag, and is spared the two calls.
  const bool neverWait = access != OPEN_ACCESS_READONLY && (openMode & OPEN_FLAGS_NEVER_WAIT) != 0;
  if (!S_ISREG(status.st_mode) && !neverWait) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  rc = internal::ApplySharing(fd, access, share);
  // Truncated only once the sharing rule allowed it, never a file that another daemon
  // is still writing.
  if (rc == NO_ERROR && done == FILE_EXISTED && existsAction == OPEN_ACTION_REPLACE_IF_EXISTS) {
    done = FILE_TRUNCATED;
    if (ftruncate(fd, size) != 0) rc = FromErrno(errno);
  } else if (rc == NO_ERROR && done == FILE_CREATED && size > 0) {
    if (ftruncate(fd, size) != 0) rc = FromErrno(errno);
  }
  if (rc != NO_ERROR) {
    close(fd);
    return rc;
  }
  *phf = internal::AddOpenFile(fd, S_ISREG(status.st_mode));
  if (action != nullptr) *action = done;
  return NO_ERROR;
}

APIRET DosClose(HFILE hf) { return internal::RemoveOpenFile(hf) ? NO_ERROR : ERROR_INVALID_HANDLE; }

APIRET DosRead(HFILE hf, void* buffer, ULONG length, ULONG* actual) {
  if (actual == nullptr || (buffer == nullptr && length != 0)) return ERROR_INVALID_PARAMETER;
  *actual = 0;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  std::size_t count = 0;
  int error = 0;
  if (file->Regular) {
    error = internal::ReadFull(file->Fd, buffer, length, &count);
  } else {
    // A pipe or terminal hands over what it has; waiting for the rest could block forever.
    ssize_t got;
    do {
      got = read(file->Fd, buffer, length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
    count = got < 0 ? 0 : static_cast<std::size_t>(got);
  }
  *actual = static_cast<ULONG>(count);
  if (error == EIO) return ERROR_READ_FAULT;
  return error == 0 ? NO_ERROR : FromErrno(error);
}

APIRET ReadFileAt(HFILE hf, std::uint64_t position, void* buffer, ULONG length, ULONG* actual) {
  if (actual == nullptr || (buffer == nullptr && length != 0)) return ERROR_INVALID_PARAMETER;
  *actual = 0;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr || !file->Regular) return ERROR_INVALID_HANDLE;
  if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return ERROR_INVALID_PARAMETER;
  std::size_t count = 0;
  const int error = internal::ReadFullAt(file->Fd, position, buffer, length, &count);
  *actual = static_cast<ULONG>(count);
  if (error == EIO) return ERROR_READ_FAULT;
  return error == 0 ? NO_ERROR : FromErrno(error);
}

APIRET DosWrite(HFILE hf, const void* buffer, ULONG length, ULONG* actual) {
  if (actual == nullptr || (buffer == nullptr && length != 0)) return ERROR_INVALID_PARAMETER;
  *actual = 0;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  std::size_t count = 0;
  const int error = internal::WriteAll(file->Fd, buffer, length, &count);
  *actual = static_cast<ULONG>(count);
  return WriteErrorCode(error);
}

APIRET WriteWhole(HFILE hf, const void* buffer, ULONG length) {
  if (buffer == nullptr && length != 0) return ERROR_INVALID_PARAMETER;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  std::size_t count = 0;
  const int error = internal::WriteAll(file->Fd, buffer, length, &count);
  if (error == 0) return NO_ERROR;
  if (count > 0 && file->Regular) TakeBack(file->Fd, count);
  return WriteErrorCode(error);
}

APIRET DosSetFilePtr(HFILE hf, LONG distance, ULONG method, ULONG* position) {
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return ERROR_INVALID_PARAMETER;
  }
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  const off_t reached = lseek(file->Fd, distance, whence);
  if (reached < 0) return FromErrno(errno);
  // A file beyond 4 GiB is positioned all the same; the position shown stops at the limit.
  if (position != nullptr) *position = Saturated(reached);
  return NO_ERROR;
}

bool PathExists(const char* name) {
  struct stat status {};
  return name != nullptr && stat(name, &status) == 0;
}

APIRET DosDelete(const char* name) {
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  struct stat status {};
  if (lstat(name, &status) != 0) return internal::OpenErrorCode(name, errno);
  if (S_ISDIR(status.st_mode)) return ERROR_ACCESS_DENIED;
  // OS/2 refuses to delete a read-only file; here that is a file nobody may write.
  if (S_ISREG(status.st_mode) && (internal::AttributesOf(status.st_mode, "") & FILE_READONLY) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (unlink(name) != 0) return internal::OpenErrorCode(name, errno);
  return NO_ERROR;
}

APIRET DosQueryHType(HFILE hf, ULONG* type, ULONG* attribute) {
  if (type == nullptr || attribute == nullptr) return ERROR_INVALID_PARAMETER;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  *attribute = 0;
  // What a descriptor reaches never changes: a regular file is known since its open.
  if (file->Regular) {
    *type = HANDTYPE_FILE;
    return NO_ERROR;
  }
  struct stat status {};
  if (fstat(file->Fd, &status) != 0) return FromErrno(errno);
  if (S_ISREG(status.st_mode)) {
    *type = HANDTYPE_FILE;
  } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    *type = HANDTYPE_DEVICE;
  } else {
    *type = HANDTYPE_PIPE;
  }
  *attribute = 0;
  return NO_ERROR;
}

APIRET QueryFileIdentity(HFILE hf, FILEIDENTITY* identity) {
  if (identity == nullptr) return ERROR_INVALID_PARAMETER;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  struct stat status {};
  if (fstat(file->Fd, &status) != 0) return FromErrno(errno);
  FillIdentity(status, identity);
  return NO_ERROR;
}

APIRET QueryPathIdentity(const char* path, FILEIDENTITY* identity) {
  if (path == nullptr || identity == nullptr) return ERROR_INVALID_PARAMETER;
  struct stat status {};
  if (stat(path, &status) != 0) return internal::OpenErrorCode(path, errno);
  FillIdentity(status, identity);
  return NO_ERROR;
}

namespace {

void FillStatus(const struct statx& status, FILESTATUS3* info) {
  info->creation = ToTimespec((status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_ctime);
  info->lastAccess = ToTimespec(status.stx_atime);
  info->lastWrite = ToTimespec(status.stx_mtime);
  info->size = Saturated(static_cast<long long>(status.stx_size));
  info->allocated = Saturated(static_cast<long long>(status.stx_blocks) * 512);
}

}  // namespace

APIRET DosQueryFileInfo(HFILE hf, ULONG level, FILESTATUS3* info, ULONG size) {
  if (level != FIL_STANDARD || info == nullptr || size < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
  const auto file = internal::FindOpenFile(hf);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  struct statx status {};
  if (statx(file->Fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) return FromErrno(errno);
  FillStatus(status, info);
  info->attributes = internal::AttributesOf(status.stx_mode, "");
  return NO_ERROR;
}

APIRET DosQueryPathInfo(const char* path, ULONG level, FILESTATUS3* info, ULONG size) {
  if (path == nullptr || level != FIL_STANDARD || info == nullptr || size < sizeof(FILESTATUS3)) {
    return ERROR_INVALID_PARAMETER;
  }
  struct statx status {};
  if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
    return internal::OpenErrorCode(path, errno);
  }
  FillStatus(status, info);
  const std::string name = path;
  const std::size_t slash = name.rfind('/');
  info->attributes = internal::AttributesOf(status.stx_mode, slash == std::string::npos ? name : name.substr(slash + 1));
  return NO_ERROR;
}

}  // namespace os2
