#pragma once
// EXEC: runs a command line through the command processor and waits for it.

#include <string>

#include "exec/command_list.h"

class TExecCommand : public TCommand {
 public:
  explicit TExecCommand(std::string commandLine) : CommandLine(std::move(commandLine)) {}
  void Execute() override;

  std::string CommandLine;
};
