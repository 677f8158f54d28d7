// The command processor named by COMSPEC, a child started through DosExecPgm, and a
// program started in a session of its own that nobody waits for.

#include "os/command_processor.h"

using namespace os2;

namespace {
// Picks the shell from the environment and runs a program synchronously, handing on its result
// code only when the start succeeded.
const char* const kDefaultCommandProcessor = "/bin/sh";
}

std::string CommandProcessor() {
  const char* comspec = ScanEnvNoCase("COMSPEC");
  return comspec != nullptr && comspec[0] != '\0' ? comspec : kDefaultCommandProcessor;
}

APIRET RunChild(const std::string& program, const std::string& parameters, std::uint16_t& resultCode,
                const std::string& journalName) {
  std::string arguments = program;
  arguments.push_back('\0');
  arguments += parameters;
  arguments.push_back('\0');
  arguments.push_back('\0');
  char failingModule[256] = {};
  RESULTCODES result{};
  const APIRET rc = DosExecPgm(failingModule, sizeof(failingModule), EXEC_SYNC, arguments.c_str(), nullptr, &result,
                               program.c_str(), journalName.c_str());
  if (rc == NO_ERROR) resultCode = static_cast<std::uint16_t>(result.codeResult);
  return rc;
}

APIRET StartDetached(const std::string& program, const std::string& parameters, const char* environment) {
  STARTDATA data{};
  data.Length = sizeof data;
  data.PgmTitle = program.c_str();
  data.PgmName = program.c_str();
  data.PgmInputs = parameters.c_str();
  data.TermQ = nullptr;  // no termination notice: nobody waits for this program
  data.Environment = environment;
  ULONG sessionId = 0;
  PID pid = 0;
  return DosStartSession(&data, &sessionId, &pid);
}
