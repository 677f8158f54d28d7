#pragma once
// Whole reads and writes on a Linux descriptor, with EINTR and short transfers handled
// here so that no caller sees them. Internal to platform/.

#include <cstddef>
#include <cstdint>

namespace os2::internal {

// Writes all length bytes, continuing after short writes. 0, or the errno value of the
// write that failed; *written is the count written before it.
int WriteAll(int fd, const void* buffer, std::size_t length, std::size_t* written);

// Reads until length bytes arrived or the end of the file. 0, or the errno value of the
// read that failed; *actual is the count read.
int ReadFull(int fd, void* buffer, std::size_t length, std::size_t* actual);

// ReadFull from the given position on, leaving the descriptor's position as it was.
int ReadFullAt(int fd, std::uint64_t position, void* buffer, std::size_t length, std::size_t* actual);

}  // namespace os2::internal
