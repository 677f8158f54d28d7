#pragma once
// TCommand and TCommandList: the parsed command block of an event. Commands are built
// once, when the events file is read, and executed any number of times; executing never
// changes them. A run of a list gives back its outcome: the status of every command that
// has one, and which of them failed first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one command's run tells the run of its block. Only EXEC and REXX have a status:
// the program's exit status, the interpreter's return value (0 after a complete run).
// Text names the command (EXEC's command line, "REXX"); it points into the command, which
// lives as long as its block.
struct TCommandStatus {
  bool HasStatus = false;
  std::int32_t Code = 0;
  std::string_view Text;

  bool Failed() const { return HasStatus && Code != 0; }
};

// The outcome of one run of a block: the statuses in the order the commands ran, and the
// index among them of the first that failed.
struct TRunOutcome {
  std::vector<TCommandStatus> Statuses;
  std::optional<std::size_t> FirstFailure;

  bool Failed() const { return FirstFailure.has_value(); }
  const TCommandStatus& Failure() const { return Statuses[*FirstFailure]; }
  void Add(const TCommandStatus& status) {
    if (!status.HasStatus) return;
    if (status.Failed() && !FirstFailure) FirstFailure = Statuses.size();
    Statuses.push_back(status);
  }
};

class TCommand {
 public:
  TCommand() = default;
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;
  virtual ~TCommand() = default;
  virtual TCommandStatus Execute() = 0;
};

class TCommandList {
 public:
  explicit TCommandList(std::string eventName) : EventName(std::move(eventName)) {}
  // Runs the commands in order on the calling thread; a failed command does not stop
  // the ones after it.
  TRunOutcome Execute() {
    TRunOutcome outcome;
    for (const auto& command : Items) outcome.Add(command->Execute());
    return outcome;
  }

  std::vector<std::unique_ptr<TCommand>> Items;
  std::string EventName;
};
