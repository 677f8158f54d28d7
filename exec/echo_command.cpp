// ECHO: the text between the quotes as a str_EchoCommand line.

#include "exec/echo_command.h"

#include "log/log.h"

// The dropped characters are not checked: ECHO Hello shows "ell".
TEchoCommand::TEchoCommand(const std::string& operand)
    : Text(operand.size() > 2 ? operand.substr(1, operand.size() - 2) : std::string()) {}

TCommandStatus TEchoCommand::Execute() {
  if (!Text.empty()) LogMessage({Text}, str_EchoCommand);
  return {};
}
