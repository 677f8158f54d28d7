// Small rules shared by the file calls.

#include "platform/file_support.h"

#include <sys/stat.h>

#include <cerrno>

namespace os2::internal {

// Turns a failed open into an OS/2 code, going from OpenErrorCode through MissingFileCode to
// DirectoryOf when the name is missing, and separately turns mode bits and a base name into
// attributes.
std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return std::string(".");
  // For "/a" the slash is at 0, where substr would give an empty name.
  return slash == 0 ? std::string("/") : name.substr(0, slash);
}

APIRET MissingFileCode(const std::string& name) {
  const std::string directory = DirectoryOf(name);
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

APIRET OpenErrorCode(const std::string& name, int error) {
  return error == ENOENT ? MissingFileCode(name) : FromErrno(error);
}

ULONG AttributesOf(mode_t mode, const std::string& baseName) {
  ULONG attributes = FILE_NORMAL;
  // One write bit, whoever it is for, keeps the file from being read-only.
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_READONLY;
  if (!baseName.empty() && baseName[0] == '.') attributes |= FILE_HIDDEN;
  if (S_ISDIR(mode)) attributes |= FILE_DIRECTORY;
  return attributes;
}

}  // namespace os2::internal
