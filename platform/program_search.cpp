// The candidates of a program name along a search list, which of them would start, and
// when the search stops.

#include "platform/program_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

}  // namespace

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

bool SearchGoesOnAfter(int error) {
  switch (error) {
    case EACCES:
    case ENOENT:
    case ESTALE:
    case ENOTDIR:
    case ENODEV:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

int WhyNotStartable(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EACCES;
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace os2::internal
