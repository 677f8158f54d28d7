// DosSearchPath: the first candidate of a program name that would start, passing over the
// others as the start of a child does, so that it names the program that DosExecPgm and
// DosStartSession start for that name.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/os2.h"
#include "platform/program_search.h"

namespace os2 {
namespace {

APIRET Found(const std::string& path, char* buffer, ULONG length) {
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
  for (const std::string& candidate : internal::ProgramCandidates(name, pathVariable)) {
    const int error = internal::WhyNotStartable(candidate);
    if (error == 0) return Found(candidate, buffer, length);
    if (!internal::SearchGoesOnAfter(error)) break;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace os2
