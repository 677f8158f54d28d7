#pragma once
// TCommand and TCommandList: the parsed command block of an event. Commands are built
// once, when the events file is read, and executed any number of times; executing never
// changes them.

#include <memory>
#include <string>
#include <vector>

class TEventsText;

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
  void Execute();

  std::vector<std::unique_ptr<TCommand>> Items;
  std::string EventName;
};

// Reads the block that follows an event header, up to and including its END line.
std::unique_ptr<TCommandList> ReadCommandBlock(TEventsText& file, const std::string& eventName);
