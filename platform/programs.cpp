// DosExecPgm: a program run as a child process that the calling thread waits for, and
// the process's environment block.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/child_process.h"
#include "platform/os2.h"

extern char** environ;

namespace os2 {

namespace {

void NameFailingObject(char* objectName, LONG objectLength, const char* program) {
  if (objectName == nullptr || objectLength <= 0) return;
  const std::size_t room = static_cast<std::size_t>(objectLength) - 1;
  const std::size_t length = std::min(std::strlen(program), room);
  std::memcpy(objectName, program, length);
  objectName[length] = '\0';
}

}  // namespace

APIRET DosExecPgm(char* objectName, LONG objectLength, ULONG flags, const char* args, const char* env,
                  RESULTCODES* result, const char* program, const char* journalName) {
  if (program == nullptr || result == nullptr) return ERROR_INVALID_PARAMETER;
  if (flags != EXEC_SYNC) return ERROR_NOT_SUPPORTED;
  // args is "program\0parameters\0\0": the parameters follow the first string.
  const char* parameters = args != nullptr ? args + std::strlen(args) + 1 : nullptr;

  internal::SpawnRequest request;
  request.program = program;
  request.parameters = parameters;
  request.environment = env;
  request.journalName = journalName;
  pid_t pid = 0;
  const APIRET rc = internal::SpawnProgram(request, &pid);
  if (rc != NO_ERROR) {
    NameFailingObject(objectName, objectLength, program);
    return rc;
  }
  return internal::WaitChild(pid, result);
}

const char* DosEnvironmentBlock() {
  // Built afresh on each call, so that it shows the environment as it is now.
  thread_local std::string block;
  block.clear();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    block.append(*entry);
    block.push_back('\0');
  }
  block.push_back('\0');  // with the string's own terminator the block ends in two zeros
  return block.data();
}

}  // namespace os2
