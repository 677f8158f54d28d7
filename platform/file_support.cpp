// Small rules shared by the file calls.

#include "platform/file_support.h"

#include <sys/stat.h>

#include <cerrno>

namespace os2::internal {

APIRET MissingFileCode(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  std::string directory = ".";
  if (slash == 0) {
    directory = "/";
  } else if (slash != std::string::npos) {
    directory = name.substr(0, slash);
  }
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

APIRET OpenErrorCode(const std::string& name, int error) {
  return error == ENOENT ? MissingFileCode(name) : FromErrno(error);
}

ULONG AttributesOf(mode_t mode, const std::string& baseName) {
  ULONG attributes = FILE_NORMAL;
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_READONLY;
  if (!baseName.empty() && baseName[0] == '.') attributes |= FILE_HIDDEN;
  if (S_ISDIR(mode)) attributes |= FILE_DIRECTORY;
  return attributes;
}

}  // namespace os2::internal
