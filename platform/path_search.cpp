// DosSearchPath: the file of a program name that DosExecPgm and DosStartSession start.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/os2.h"
#include "platform/program_search.h"

namespace os2 {
namespace {

// A null buffer or a zero length skips the copy, so a caller can ask only whether the program
// exists.
APIRET Found(const std::string& path, char* buffer, ULONG length) {
  if (buffer != nullptr && length > 0) {
    // One byte is kept for the terminator: with length 5, "/bin/ls" is stored as "/bin" and a NUL.
    const std::size_t copied = std::min<std::size_t>(path.size(), length - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
  }
  return NO_ERROR;
}

}  // namespace

APIRET DosSearchPath(ULONG control, const char* pathVariable, const char* name, char* buffer, ULONG length) {
  if (control != SEARCH_ENVIRONMENT || name == nullptr || *name == '\0') return ERROR_INVALID_PARAMETER;
  const internal::TProgramFound program = internal::FindProgram(name, pathVariable);
  // An empty File means no match, and buffer is then left untouched.
  return program.File.empty() ? ERROR_FILE_NOT_FOUND : Found(program.File, buffer, length);
}

}  // namespace os2
