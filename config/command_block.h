#pragma once
// The command-block grammar: the lines that follow an event header, up to END, each one
// command, and inline REXX procedures between REXX and XXER. The event reader uses it.

#include <memory>
#include <string>

#include "exec/command_list.h"

class TEventsText;

// Reads the block that follows an event header, up to and including its END line. The
// programs its EXEC commands start are titled after the event: its comment, else its name.
std::unique_ptr<TCommandList> ReadCommandBlock(TEventsText& file, const std::string& eventName,
                                               const std::string& eventComment = {});
