#pragma once
// The SEMAPHORE commands: CREATE, CLOSE, OPEN, POST, WAIT and RESET on the named event
// semaphores of the process-wide registry. Each reports its result in one message.

#include <cstdint>
#include <string>

#include "exec/command_list.h"
#include "log/messages.h"

class TSemCommand : public TCommand {
 public:
  explicit TSemCommand(std::string name) : Name(std::move(name)) {}

  std::string Name;  // as written in the command

 protected:
  // Result 0: ok (Name); otherwise failed (Name, result).
  void Report(std::int32_t result, str_Type ok, str_Type failed) const;
};

class TSemCreateCommand : public TSemCommand {
 public:
  using TSemCommand::TSemCommand;
  TCommandStatus Execute() override;
};

class TSemCloseCommand : public TSemCommand {
 public:
  using TSemCommand::TSemCommand;
  TCommandStatus Execute() override;
};

class TSemOpenCommand : public TSemCommand {
 public:
  using TSemCommand::TSemCommand;
  TCommandStatus Execute() override;
};

class TSemPostCommand : public TSemCommand {
 public:
  using TSemCommand::TSemCommand;
  TCommandStatus Execute() override;
};

class TSemWaitCommand : public TSemCommand {
 public:
  TSemWaitCommand(std::string name, std::int32_t timeout) : TSemCommand(std::move(name)), Timeout(timeout) {}
  TCommandStatus Execute() override;

  std::int32_t Timeout;  // milliseconds, -1: no limit
};

class TSemResetCommand : public TSemCommand {
 public:
  using TSemCommand::TSemCommand;
  TCommandStatus Execute() override;
};
