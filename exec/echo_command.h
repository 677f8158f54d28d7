#pragma once
// ECHO: shows a text (written in double quotes in the events file) as a log line.

#include <string>

#include "exec/command_list.h"

class TEchoCommand : public TCommand {
 public:
  // operand: the rest of the line; its first and last characters (the quotes) are dropped.
  explicit TEchoCommand(const std::string& operand);
  TCommandStatus Execute() override;

  std::string Text;  // empty: nothing is shown
};
