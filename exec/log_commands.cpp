// OPENLOGFILE opens before it reports and CLOSELOGFILE reports before it closes, so that
// both lines reach the log file.

#include "exec/log_commands.h"

#include "log/log.h"
#include "log/log_file.h"

void TOpenLogCommand::Execute() {
  OpenLogFile();
  LogMessage(str_LogFileOpened);
}

void TCloseLogCommand::Execute() {
  LogMessage(str_LogFileClosed);
  CloseLogFile();
}
