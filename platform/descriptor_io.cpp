// Whole reads and writes on a Linux descriptor.

#include "platform/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace os2::internal {

int WriteAll(int fd, const void* buffer, std::size_t length, std::size_t* written) {
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  int error = 0;
  while (done < length) {
    const ssize_t count = write(fd, bytes + done, length - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (count == 0) {
      error = EIO;
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  *written = done;
  return error;
}

namespace {

// Reads until `length` bytes are in, the end of the file or an error; an interrupted read
// goes on. `readSome(at, left, done)` reads once.
template <typename ReadSome>
int ReadUntilFull(ReadSome readSome, void* buffer, std::size_t length, std::size_t* actual) {
  char* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  int error = 0;
  while (done < length) {
    const ssize_t count = readSome(bytes + done, length - done, done);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  *actual = done;
  return error;
}

}  // namespace

int ReadFull(int fd, void* buffer, std::size_t length, std::size_t* actual) {
  return ReadUntilFull([fd](char* at, std::size_t left, std::size_t) { return read(fd, at, left); }, buffer, length,
                       actual);
}

int ReadFullAt(int fd, std::uint64_t position, void* buffer, std::size_t length, std::size_t* actual) {
  return ReadUntilFull(
      [fd, position](char* at, std::size_t left, std::size_t done) {
        return pread(fd, at, left, static_cast<off_t>(position + done));
      },
      buffer, length, actual);
}

}  // namespace os2::internal
