#pragma once
// The table behind file handles: each HFILE reaches one open Linux descriptor. A handle
// is never reused while the process runs (until its 32-bit counter wraps), and a
// descriptor is closed only when the last call using it has returned, so a handle closed
// by one thread while another writes through it can never reach a file opened later.
// Internal to platform/.

#include <memory>

#include "platform/os2.h"

namespace os2::internal {

class OpenFile {
 public:
  OpenFile(int fd, bool regular) : Fd(fd), Regular(regular) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const int Fd;
  const bool Regular;  // a regular file: a short read means its end
};

// Takes ownership of fd; returns its new handle.
HFILE AddOpenFile(int fd, bool regular);
// The open file of a handle; null when the handle is not open.
std::shared_ptr<OpenFile> FindOpenFile(HFILE handle);
// Forgets the handle; false when it was not open.
bool RemoveOpenFile(HFILE handle);

}  // namespace os2::internal
