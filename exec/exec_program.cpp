// The EXEC command: the command processor and its "/c" parameters, the title, and the
// choice between a child process and a session.

#include "exec/exec_program.h"

#include "base/settings.h"
#include "exec/exec_manager.h"
#include "log/log.h"
#include "os/command_processor.h"

using namespace os2;

// Carries a command line to its end and leaves the result in a thread-local code, so that EXECs on
// several threads don't overwrite each other's. ExecuteCommandLine gathers the title and logs,
// Exec cuts the texts and picks session or child, and the closing message reads the code that Exec
// left behind.
constinit thread_local std::uint16_t DosExitCode = 0;

namespace {

std::string ShortText(const std::string& text) { return text.substr(0, kExecTextMax); }

}  // namespace

void ExecuteCommandLine(const std::string& commandLine, const std::string& title, const std::string& journalName) {
  LogMessage({commandLine}, str_ExecutingCommand);
  Exec(CommandProcessor(), "/c" + commandLine, title.empty() ? commandLine : title, kExecSessionType, journalName);
  LogMessage({commandLine, static_cast<std::int32_t>(DosExitCode)}, str_DosExitCode);
}

void Exec(const std::string& program, const std::string& parameters, const std::string& title,
          std::uint16_t sessionType, const std::string& journalName) {
  const std::string name = ShortText(program);
  const std::string inputs = ShortText(parameters);
  // These two are traced whatever Debug says.
  TraceValue("Exec: ProgramName", name);
  TraceValue("Exec: Parameters", inputs);
  const APIRET rc = ExternalSessions ? StartSession(name, inputs, ShortText(title), sessionType, journalName)
                                     : RunChild(name, inputs, DosExitCode, journalName);
  if (rc != NO_ERROR) {
    LogNotStarted(name, rc);
    DosExitCode = kExitCodeNotStarted;
  }
}
