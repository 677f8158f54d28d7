#pragma once
// EXEC: runs a command line through the command processor and waits for it. The program
// is titled after the block the command belongs to, a title fixed when the block is read;
// under the journal its output goes to streams named after the block's event.

#include <string>

#include "exec/command_list.h"

class TExecCommand : public TCommand {
 public:
  TExecCommand(std::string commandLine, std::string title, std::string eventName)
      : CommandLine(std::move(commandLine)), Title(std::move(title)), EventName(std::move(eventName)) {}
  TCommandStatus Execute() override;

  std::string CommandLine;
  std::string Title;
  std::string EventName;
};
