#pragma once
// Small rules shared by the file calls: which code a missing name gives, and the OS/2
// attributes of a Linux file. Internal to platform/.

#include <sys/types.h>

#include <string>

#include "platform/os2.h"

namespace os2::internal {

// The directory part of a path: "." when it has none, "/" for a name right under the root.
std::string DirectoryOf(const std::string& name);

// The code for a name that the system reports missing (ENOENT): ERROR_PATH_NOT_FOUND when
// its directory does not exist, ERROR_FILE_NOT_FOUND otherwise.
APIRET MissingFileCode(const std::string& name);
// The code for a failed open of name: MissingFileCode for ENOENT, else FromErrno.
APIRET OpenErrorCode(const std::string& name, int error);

// FILE_READONLY when nobody may write the file (OS/2's read-only attribute), FILE_HIDDEN
// for a dot file, FILE_DIRECTORY for a directory.
ULONG AttributesOf(mode_t mode, const std::string& baseName);

}  // namespace os2::internal
