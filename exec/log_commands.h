#pragma once
// OPENLOGFILE and CLOSELOGFILE: switch the log file on and off while the daemon runs.

#include "exec/command_list.h"

class TOpenLogCommand : public TCommand {
 public:
  TCommandStatus Execute() override;
};

class TCloseLogCommand : public TCommand {
 public:
  TCommandStatus Execute() override;
};
