// The six external functions through which REXX code reaches the daemon, and their
// registration. Each follows the interpreter's calling convention: 0 for success, -1 to
// make the interpreter raise its incorrect-call condition (error 40).

#define INCL_REXXSAA
#include "rexx/external_functions.h"

#include <rexxsaa.h>

#include <optional>
#include <string>
#include <string_view>

#include "log/format.h"
#include "log/log.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "platform/signal_guard.h"
#include "rexx/global_vars.h"
#include "rexx/rexx.h"
#include "rexx/rx_strings.h"

namespace {

constexpr APIRET kSuccess = 0;
constexpr APIRET kIncorrectCall = static_cast<APIRET>(-1);

std::string_view FirstArgument(ULONG count, const RXSTRING* arguments) {
  return count > 0 ? RxText(arguments[0]) : std::string_view();
}

APIRET ReturnText(PRXSTRING returned, std::string_view text) {
  return SetRxReturn(returned, text) ? kSuccess : kIncorrectCall;
}

// The identification text's first line: the program name and its version.
std::string_view Identification() {
  const std::string_view text = MessageText(str_ProgramInfo);
  return text.substr(0, text.find_first_of("\r\n"));
}

// TavEcho leaves no value: the interpreter's buffer, untouched, would hand 256 bytes of
// whatever it held back to the procedure.
APIRET TavEcho(PCSZ, ULONG count, PRXSTRING arguments, PCSZ, PRXSTRING returned) {
  LogMessage({FirstArgument(count, arguments).substr(0, kShortStringMax)}, str_EchoCommand);
  SetRxNoData(returned);
  return kSuccess;
}

APIRET TavRexxTest(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING returned) {
  return ReturnText(returned, Identification());
}

// Opened first, so that the report reaches the file too.
APIRET TavOpenLogFile(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING returned) {
  OpenLogFile();
  LogMessage(str_LogFileOpened);
  return ReturnText(returned, "OK");
}

// Reported first, so that the report still reaches the file.
APIRET TavCloseLogFile(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING returned) {
  LogMessage(str_LogFileClosed);
  CloseLogFile();
  return ReturnText(returned, "OK");
}

APIRET TavSetGlobalVar(PCSZ, ULONG count, PRXSTRING arguments, PCSZ, PRXSTRING returned) {
  if (count != 2) return kIncorrectCall;
  GlobalVars.SetVar(RxText(arguments[0]), RxText(arguments[1]));
  return ReturnText(returned, "OK");
}

// An unknown or empty variable gives no data: `call` leaves RESULT dropped, and a
// function call of it makes the interpreter raise error 44.
APIRET TavGetGlobalVar(PCSZ, ULONG count, PRXSTRING arguments, PCSZ, PRXSTRING returned) {
  if (count != 1) return kIncorrectCall;
  const std::optional<std::string> value = GlobalVars.GetVar(RxText(arguments[0]));
  if (!value) {
    SetRxNoData(returned);
    return kSuccess;
  }
  return ReturnText(returned, *value);
}

struct TRexxFunction {
  const char* Name;
  RexxFunctionHandler* Entry;
};

// In the order of registration.
constexpr TRexxFunction kFunctions[] = {
    {"TavRexxTest", TavRexxTest},         {"TavOpenLogFile", TavOpenLogFile},
    {"TavCloseLogFile", TavCloseLogFile}, {"TavSetGlobalVar", TavSetGlobalVar},
    {"TavGetGlobalVar", TavGetGlobalVar}, {"TavEcho", TavEcho},
};

// Whether the calling thread's interpreter state knows the functions.
thread_local bool Registered = false;

}  // namespace

void RegisterRexxFunctions() {
  if (Registered) return;
  Registered = true;
  // Registering sets up the thread's interpreter state, and with it the interpreter's
  // signal handlers.
  TRexxSignalGuard signals;
  // A name the thread has already registered only gives RXFUNC_DEFINED; nothing to act on.
  for (const TRexxFunction& function : kFunctions) RexxRegisterFunctionExe(function.Name, function.Entry);
}

void ReleaseRexxThreadState() {
  ReginaCleanup();
  Registered = false;
}
