#pragma once
// OPENLOGFILE and CLOSELOGFILE: switch the log file on and off while the daemon runs.

#include "exec/command_list.h"

class TOpenLogCommand : public TCommand {
 public:
  void Execute() override;
};

class TCloseLogCommand : public TCommand {
 public:
  void Execute() override;
};
