#pragma once
// RUN: executes another event by name, nested in the current run on the same thread.

#include <cstdint>
#include <string>

#include "exec/command_list.h"

// Deepest RUN nesting allowed on one thread. A chain of distinct events only ends here
// when it is longer than any events file needs; the stack of every thread that runs
// events holds this many levels with room to spare.
inline constexpr std::uint16_t kMaxNestingDepth = 256;
// The code shown when a RUN is refused, because it would enter an event that is already
// running in the same chain (which would never end) or would go deeper than
// kMaxNestingDepth: the OS/2 number for too many requests of one semaphore, which is what
// an event entered again and again amounts to.
inline constexpr std::int32_t kNestingTooDeep = 103;

class TRunCommand : public TCommand {
 public:
  explicit TRunCommand(std::string name) : Name(std::move(name)) {}
  TCommandStatus Execute() override;

  std::string Name;  // as written
};
