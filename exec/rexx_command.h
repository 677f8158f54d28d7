#pragma once
// REXX: an inline REXX procedure, written between a line REXX and a line XXER of a
// command block, stored as lines ending in CR LF and run by the interpreter.

#include <cstdint>
#include <string>

#include "exec/command_list.h"

class TEventsText;

class TRexxCommand : public TCommand {
 public:
  // Reads the procedure's lines up to XXER (or the end of the file). A procedure that
  // does not fit into MaxRexxProcSize bytes, its final zero byte included, ends the
  // process through ConfigError.
  TRexxCommand(TEventsText& file, std::string eventName);
  void Execute() override;

  std::string Source;  // the lines, each followed by CR LF; c_str() adds the zero byte
  std::int32_t Size;   // bytes of Source with its zero byte
  std::string EventName;
};
