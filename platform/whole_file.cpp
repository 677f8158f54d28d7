// Whole-file reads for the events file: the bytes in one block from DosAllocMem.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/descriptor_io.h"
#include "platform/file_support.h"
#include "platform/os2.h"

namespace os2 {

APIRET ReadWholeFile(const char* name, FileBytes* bytes) {
  if (name == nullptr || bytes == nullptr) return ERROR_INVALID_PARAMETER;
  bytes->data = nullptr;
  bytes->length = 0;
  const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return internal::OpenErrorCode(name, errno);
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  // The file may grow or shrink while it is read: read to its end, not to its size.
  std::string content;
  char chunk[16384];
  int error = 0;
  for (;;) {
    std::size_t got = 0;
    error = internal::ReadFull(fd, chunk, sizeof(chunk), &got);
    content.append(chunk, got);
    if (error != 0 || got < sizeof(chunk)) break;
  }
  close(fd);
  if (error != 0) return error == EIO ? ERROR_READ_FAULT : FromErrno(error);

  if (content.size() >= 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
  void* block = nullptr;
  const APIRET rc = DosAllocMem(&block, static_cast<ULONG>(content.size() + 1));
  if (rc != NO_ERROR) return rc;
  std::memcpy(block, content.data(), content.size());
  static_cast<char*>(block)[content.size()] = '\0';  // a terminator the caller may rely on
  bytes->data = static_cast<unsigned char*>(block);
  bytes->length = content.size();
  return NO_ERROR;
}

}  // namespace os2
