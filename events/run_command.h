#pragma once
// RUN: executes another event by name, nested in the current run on the same thread.

#include <cstdint>
#include <string>

#include "exec/command_list.h"

// Deepest RUN nesting allowed on one thread; a RUN chain that leads back into itself ends
// there instead of exhausting the stack.
inline constexpr std::uint16_t kMaxNestingDepth = 16;
// The code shown when a RUN is refused at that depth: the OS/2 number for too many
// requests of one semaphore, which is what an event entered again and again amounts to.
inline constexpr std::int32_t kNestingTooDeep = 103;

class TRunCommand : public TCommand {
 public:
  explicit TRunCommand(std::string name) : Name(std::move(name)) {}
  void Execute() override;

  std::string Name;  // as written
};
