#pragma once
// REXX: an inline REXX procedure, written between a line REXX and a line XXER of a
// command block, stored as lines ending in CR LF and run by the interpreter.

#include <cstdint>
#include <string>

#include "exec/command_list.h"

class TRexxCommand : public TCommand {
 public:
  // The procedure as the command-block grammar read it: its lines, each followed by CR LF.
  TRexxCommand(const std::string& source, std::string eventName);
  TCommandStatus Execute() override;

  std::string Source;  // the lines, each followed by CR LF; c_str() adds the zero byte
  std::int32_t Size;   // bytes of Source with its zero byte
  std::string EventName;
};
