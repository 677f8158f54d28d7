// The one table from errno values to OS/2 return codes, and the names and meanings of the
// codes for messages.

#include <cerrno>

#include "platform/os2.h"

namespace os2 {

// Turns the errno of a failed system call into an OS/2 return code, and a return code into text
// for a message. The two halves meet only in the code: ENOENT becomes ERROR_FILE_NOT_FOUND, and a
// search of the table then gives "file not found". Several errno values share one code, so the
// original errno cannot be recovered from the result. Nothing here changes state, and errno itself
// is not read: the caller passes the value it saved.
APIRET FromErrno(int error) {
  switch (error) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a separate case for it would not
    // compile. SetLock picks out EAGAIN and EACCES before it calls here, because for a byte range
    // they mean a lock violation.
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    // A robust mutex reports this to the thread that has just acquired it after its holder died.
    case EOWNERDEAD: return ERROR_SEM_OWNER_DIED;
    case EIO: return ERROR_WRITE_FAULT;
    // An errno without a case still comes out as an error, never as NO_ERROR.
    default: return ERROR_INVALID_FUNCTION;
  }
}

namespace {

struct CodeEntry {
  APIRET code;
  const char* name;
  const char* meaning;
};

// The order of the rows is free as long as each code appears once, since the search stops at the
// first match.
constexpr CodeEntry kCodes[] = {
    {ERROR_INVALID_FUNCTION, "ERROR_INVALID_FUNCTION", "invalid function"},
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "file not found"},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "path not found"},
    {ERROR_TOO_MANY_OPEN_FILES, "ERROR_TOO_MANY_OPEN_FILES", "too many open files"},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "access denied"},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "invalid handle"},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", "not enough memory"},
    {ERROR_READ_FAULT, "ERROR_READ_FAULT", "read fault"},
    {ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT", "write fault"},
    {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", "sharing violation"},
    {ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED", "not supported"},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER", "invalid parameter"},
    {ERROR_TOO_MANY_SEMAPHORES, "ERROR_TOO_MANY_SEMAPHORES", "too many semaphores"},
    {ERROR_BROKEN_PIPE, "ERROR_BROKEN_PIPE", "broken pipe"},
    {ERROR_DISK_FULL, "ERROR_DISK_FULL", "disk full"},
    {ERROR_INVALID_NAME, "ERROR_INVALID_NAME", "invalid name"},
    {ERROR_SEM_NOT_FOUND, "ERROR_SEM_NOT_FOUND", "semaphore not found"},
    {ERROR_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE", "file name too long"},
    {ERROR_PIPE_BUSY, "ERROR_PIPE_BUSY", "pipe busy"},
    {ERROR_TOO_MANY_HANDLES, "ERROR_TOO_MANY_HANDLES", "too many handles"},
    {ERROR_TOO_MANY_OPENS, "ERROR_TOO_MANY_OPENS", "too many opens"},
    {ERROR_WRONG_TYPE, "ERROR_WRONG_TYPE", "wrong type"},
    {ERROR_TOO_MANY_POSTS, "ERROR_TOO_MANY_POSTS", "too many posts"},
    {ERROR_ALREADY_POSTED, "ERROR_ALREADY_POSTED", "already posted"},
    {ERROR_ALREADY_RESET, "ERROR_ALREADY_RESET", "already reset"},
    {ERROR_TIMEOUT, "ERROR_TIMEOUT", "time-out"},
};

// The result points into the constant table, so it stays valid and is not to be freed.
const CodeEntry* Find(APIRET code) {
  for (const CodeEntry& entry : kCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

// Null for a code without a row, NO_ERROR among them, so check before printing.
const char* ErrorName(APIRET code) {
  const CodeEntry* entry = Find(code);
  return entry != nullptr ? entry->name : nullptr;
}

const char* ErrorMeaning(APIRET code) {
  const CodeEntry* entry = Find(code);
  return entry != nullptr ? entry->meaning : nullptr;
}

}  // namespace os2
