// OPENLOGFILE opens before it reports and CLOSELOGFILE reports before it closes, so that
// both lines reach the log file.

#include "exec/log_commands.h"

#include "log/log.h"
#include "log/log_file.h"

TCommandStatus TOpenLogCommand::Execute() {
  OpenLogFile();
  LogMessage(str_LogFileOpened);
  return {};
}

TCommandStatus TCloseLogCommand::Execute() {
  LogMessage(str_LogFileClosed);
  CloseLogFile();
  return {};
}
