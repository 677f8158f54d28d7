#pragma once
// OS/2's "deny write" sharing on Linux, applied to a descriptor that DosOpen has just
// opened. Internal to platform/.

#include "platform/os2.h"

namespace os2::internal {

// access: OPEN_ACCESS_*; share: OPEN_SHARE_*. NO_ERROR, or ERROR_SHARING_VIOLATION when
// - write access with deny-write: another open file description holds the exclusive lock;
// - read-only access with deny-write: the file is open for writing (no read lease).
// Where the file system or the caller's rights allow neither, the open is let through.
APIRET ApplySharing(int fd, ULONG access, ULONG share);

}  // namespace os2::internal
