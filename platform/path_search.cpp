// DosSearchPath: where a program of a given name is found, the way posix_spawnp finds the
// programs that DosExecPgm starts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os2.h"

namespace os2 {
namespace {

// The regular-file test matters because a directory usually carries execute permission too and
// would pass X_OK. AT_EACCESS asks with the effective ids, as exec does.
bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The directories to search: the variable's value, else the system's default path.
std::string SearchList(const char* pathVariable) {
  // A variable set to an empty string still counts as a value: the search then has one empty
  // entry, the current directory.
  const char* value = pathVariable != nullptr ? std::getenv(pathVariable) : nullptr;
  if (value != nullptr) return value;
  // confstr counts the terminating zero in its length, so the resize below drops it; otherwise it
  // would end up inside the last directory's name.
  const std::size_t length = confstr(_CS_PATH, nullptr, 0);
  std::string fallback(length, '\0');
  if (length > 0) confstr(_CS_PATH, fallback.data(), length);
  fallback.resize(std::strlen(fallback.c_str()));
  return fallback;
}

APIRET Found(const std::string& path, char* buffer, ULONG length) {
  // The length test also keeps the unsigned length - 1 from wrapping round.
  if (buffer != nullptr && length > 0) {
    const std::size_t copied = std::min<std::size_t>(path.size(), length - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
  }
  return NO_ERROR;
}

}  // namespace

APIRET DosSearchPath(ULONG control, const char* pathVariable, const char* name, char* buffer, ULONG length) {
  if (control != SEARCH_ENVIRONMENT || name == nullptr || *name == '\0') return ERROR_INVALID_PARAMETER;
  if (std::strchr(name, '/') != nullptr) {
    return IsExecutableFile(name) ? Found(name, buffer, length) : ERROR_FILE_NOT_FOUND;
  }
  const std::string list = SearchList(pathVariable);
  std::size_t start = 0;
  for (;;) {
    // Without a further colon find gives npos, which min turns into the list's end. "/a::" yields
    // "/a" and two empty entries.
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string directory = list.substr(start, end - start);
    const std::string candidate = directory.empty() ? std::string(name) : directory + "/" + name;
    if (IsExecutableFile(candidate)) return Found(candidate, buffer, length);
    if (end == list.size()) break;
    start = end + 1;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace os2
