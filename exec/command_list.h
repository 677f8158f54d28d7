#pragma once
// TCommand and TCommandList: the parsed command block of an event. Commands are built
// once, when the events file is read, and executed any number of times; executing never
// changes them.

#include <memory>
#include <string>
#include <vector>

class TCommand {
 public:
  TCommand() = default;
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;
  virtual ~TCommand() = default;
  virtual void Execute() = 0;
};

class TCommandList {
 public:
  explicit TCommandList(std::string eventName) : EventName(std::move(eventName)) {}
  // Runs the commands in order on the calling thread.
  void Execute() {
    for (const auto& command : Items) command->Execute();
  }

  std::vector<std::unique_ptr<TCommand>> Items;
  std::string EventName;
};
