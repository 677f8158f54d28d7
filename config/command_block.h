#pragma once
// The command-block grammar: the lines that follow an event header, up to END, each one
// command, and inline REXX procedures between REXX and XXER. The event reader uses it.

#include <memory>
#include <string>

#include "exec/command_list.h"

struct TReadState;

// Reads the block that follows an event header, up to and including its END line; null
// when the block is bad or the text failed to be read (the error is noted in state). The
// programs its EXEC commands start are titled after the event: its comment, else its name.
std::unique_ptr<TCommandList> ReadCommandBlock(TReadState& state, const std::string& eventName,
                                               const std::string& eventComment = {});
