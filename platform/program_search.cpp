// The candidates of a program name along a search list, and the first of them that would
// start.

#include "platform/program_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace os2::internal {
namespace {

// The folders to search: the variable's value, else the system's default path.
std::string SearchList(const char* pathVariable) {
  const char* value = pathVariable != nullptr ? std::getenv(pathVariable) : nullptr;
  if (value != nullptr) return value;
  const std::size_t length = confstr(_CS_PATH, nullptr, 0);
  std::string fallback(length, '\0');
  if (length > 0) confstr(_CS_PATH, fallback.data(), length);
  fallback.resize(std::strlen(fallback.c_str()));
  return fallback;
}

// The errno that a start of the file would fail with as far as the file tells (EACCES for
// anything but a regular file that this process may execute, as execve gives it), or 0.
int WhyNotStartable(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EACCES;
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The files a program name may stand for, in the order they are tried.
std::vector<std::string> ProgramCandidates(const char* name, const char* pathVariable) {
  if (name == nullptr || name[0] == '\0') return {};
  if (std::strchr(name, '/') != nullptr) return {name};
  const std::string folders = SearchList(pathVariable);
  std::vector<std::string> candidates;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    candidates.push_back((folder.empty() ? "." : folder) + "/" + name);
    if (end == folders.size()) break;
    start = end + 1;
  }
  return candidates;
}

}  // namespace

TProgramFound FindProgram(const char* name, const char* pathVariable) {
  TProgramFound result;
  result.Error = ENOENT;
  bool accessDenied = false;
  for (std::string& candidate : ProgramCandidates(name, pathVariable)) {
    const int error = WhyNotStartable(candidate);
    if (error == 0) {
      result.File = std::move(candidate);
      result.Error = 0;
      return result;
    }
    if (error == EACCES) accessDenied = true;
    result.Error = error;
  }
  if (accessDenied) result.Error = EACCES;
  return result;
}

}  // namespace os2::internal
