// The "CMD" subcommand handler: a host command runs through the command processor.

#define INCL_REXXSAA
#include "rexx/host_commands.h"

#include <rexxsaa.h>

#include <cstdint>
#include <string>

#include "log/log.h"
#include "os/command_processor.h"
#include "rexx/rx_strings.h"

namespace {

APIRET APIENTRY RunHostCommand(PRXSTRING command, PUSHORT flags, PRXSTRING returned) {
  const std::string processor = CommandProcessor();
  std::uint16_t code = kExitCodeNotStarted;
  const os2::APIRET started = RunChild(processor, "/c" + std::string(RxText(*command)), code);
  if (started != os2::NO_ERROR) LogNotStarted(processor, started);
  // The interpreter raises ERROR for a failure as well (its FAILURE condition is never
  // raised for a subcommand), so one flag serves both.
  *flags = code == 0 ? RXSUBCOM_OK : RXSUBCOM_ERROR;
  // The interpreter's buffer holds any number of these digits.
  SetRxReturn(returned, std::to_string(code));
  return RXSUBCOM_OK;
}

}  // namespace

void RegisterHostCommands() {
  // A thread whose state still knows the handler only gets RXSUBCOM_DUP: nothing to act on.
  RexxRegisterSubcomExe(kHostEnvironment, RunHostCommand, nullptr);
}
