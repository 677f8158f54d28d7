// Replacing a file's contents whole: readers (a collector that reads the file at any moment)
// see either the old contents or the new, never a file half written.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file_support.h"
#include "platform/os2.h"

namespace os2 {

APIRET ReplaceFileContents(const char* name, std::string_view contents) {
  if (name == nullptr || *name == '\0') return ERROR_INVALID_PARAMETER;
  // The temporary file lies in the same folder, so that the rename stays on one file system;
  // the process id keeps two daemons that share a folder apart.
  const std::string temporary = std::string(name) + ".tmp." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return internal::OpenErrorCode(temporary, errno);
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t wrote = write(fd, contents.data() + done, contents.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : ENOSPC;
      close(fd);
      unlink(temporary.c_str());
      return internal::OpenErrorCode(temporary, error);
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return internal::OpenErrorCode(temporary, error);
  }
  if (rename(temporary.c_str(), name) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return internal::OpenErrorCode(name, error);
  }
  return NO_ERROR;
}

}  // namespace os2
