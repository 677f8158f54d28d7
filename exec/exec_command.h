#pragma once
// EXEC: runs a command line through the command processor and waits for it. The program
// is titled after the block the command belongs to, a title fixed when the block is read.

#include <string>

#include "exec/command_list.h"

class TExecCommand : public TCommand {
 public:
  TExecCommand(std::string commandLine, std::string title)
      : CommandLine(std::move(commandLine)), Title(std::move(title)) {}
  TCommandStatus Execute() override;

  std::string CommandLine;
  std::string Title;
};
