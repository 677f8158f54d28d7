// The command block grammar: lines up to END, each one command; inline REXX procedures
// between REXX and XXER.

#include "config/command_block.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/number.h"
#include "base/settings.h"
#include "config/events_text.h"
#include "config/line_reader.h"
#include "config/read_state.h"
#include "events/run_command.h"
#include "exec/delay_command.h"
#include "exec/echo_command.h"
#include "exec/exec_command.h"
#include "exec/log_commands.h"
#include "exec/rexx_command.h"
#include "exec/sem_commands.h"
#include "log/log.h"

namespace {

// The event a block belongs to: its name, and the title its programs get (the comment,
// else the name).
struct TBlockOwner {
  const std::string& Name;
  const std::string& Title;
};

// A command from its operand and the block's owner; null when the command is bad, the
// error noted in the state.
using TCommandFactory = std::unique_ptr<TCommand> (*)(TReadState& state, std::string& rest, const TBlockOwner& owner);

// DELAY and WAIT numbers: anything that is not a valid number counts as 0.
std::int32_t NumberOrZero(const std::string& text) {
  std::int32_t value = 0;
  return ParseNumber(text, value) ? value : 0;
}

template <typename T>
std::unique_ptr<TCommand> MakeNamed(TReadState&, std::string& rest, const TBlockOwner&) {
  return std::make_unique<T>(rest);
}

std::unique_ptr<TCommand> MakeExec(TReadState&, std::string& rest, const TBlockOwner& owner) {
  return std::make_unique<TExecCommand>(rest, owner.Title, owner.Name);
}

std::unique_ptr<TCommand> MakeSemWait(TReadState&, std::string& rest, const TBlockOwner&) {
  std::string name;
  GetWord(name, rest);
  return std::make_unique<TSemWaitCommand>(name, NumberOrZero(rest));
}

struct TKeyword {
  const char* Word;
  TCommandFactory Make;
};

constexpr TKeyword kSemaphoreWords[] = {
    {"CREATE", MakeNamed<TSemCreateCommand>}, {"CLOSE", MakeNamed<TSemCloseCommand>},
    {"OPEN", MakeNamed<TSemOpenCommand>},     {"POST", MakeNamed<TSemPostCommand>},
    {"WAIT", MakeSemWait},                    {"RESET", MakeNamed<TSemResetCommand>},
};

std::unique_ptr<TCommand> ParseSemaphore(TReadState& state, std::string& rest, const TBlockOwner& owner) {
  std::string word;
  GetWord(word, rest);
  word = UpperCase(word);
  for (const TKeyword& entry : kSemaphoreWords) {
    if (word == entry.Word) return entry.Make(state, rest, owner);
  }
  state.Fail(errUnknownSemCommand, word);
  return nullptr;
}

constexpr TKeyword kCommandWords[] = {
    {"SEMAPHORE", ParseSemaphore},
    {"EXEC", MakeExec},
    {"ECHO", MakeNamed<TEchoCommand>},
    {"RUN", MakeNamed<TRunCommand>},
    {"DELAY", [](TReadState&, std::string& rest, const TBlockOwner&) -> std::unique_ptr<TCommand> {
       return std::make_unique<TDelayCommand>(NumberOrZero(rest));
     }},
    {"OPENLOGFILE",
     [](TReadState&, std::string&, const TBlockOwner&) -> std::unique_ptr<TCommand> {
       return std::make_unique<TOpenLogCommand>();
     }},
    {"CLOSELOGFILE",
     [](TReadState&, std::string&, const TBlockOwner&) -> std::unique_ptr<TCommand> {
       return std::make_unique<TCloseLogCommand>();
     }},
};

// The command of a keyword (upper-cased) and its operand; null for any other word.
std::unique_ptr<TCommand> ParseCommand(TReadState& state, const std::string& keyword, std::string& operand,
                                       const TBlockOwner& owner) {
  for (const TKeyword& entry : kCommandWords) {
    if (keyword == entry.Word) return entry.Make(state, operand, owner);
  }
  state.Fail(errUnknownCommand, keyword);
  return nullptr;
}

// The procedure's lines up to XXER (or the end of the file), each followed by CR LF.
// Nothing for a procedure that does not fit into MaxRexxProcSize bytes, its final zero
// byte included, or a text that failed to be read.
std::optional<std::string> ReadRexxProcedure(TReadState& state) {
  TEventsText& file = state.Text;
  // Room is kept for the CR LF of the line and the final zero byte.
  const std::int64_t limit = static_cast<std::int64_t>(MaxRexxProcSize) - 3;
  std::string text;
  while (!file.AtEnd()) {
    std::string line = ReadLine(file);
    if (state.Stopped()) return std::nullopt;
    if (UpperCase(line) == "XXER") break;
    if (static_cast<std::int64_t>(line.size()) + static_cast<std::int64_t>(text.size()) > limit) {
      state.Fail(errTooBigRexxProc, "");
      return std::nullopt;
    }
    text += line;
    text += "\r\n";
    TraceValue("Rexx", line);
    if (TReadListener* listener = state.Options.Listener) {
      listener->RexxLineRead({file.LineNumber(), file.LastRawLine(), line});
    }
  }
  return text;
}

}  // namespace

std::unique_ptr<TCommandList> ReadCommandBlock(TReadState& state, const std::string& eventName,
                                               const std::string& eventComment) {
  TEventsText& file = state.Text;
  const TBlockOwner owner{eventName, eventComment.empty() ? eventName : eventComment};
  auto list = std::make_unique<TCommandList>(eventName);
  for (;;) {
    std::string line = TabsToSpaces(ReadLine(file));
    while (line.empty() && !file.AtEnd()) line = TabsToSpaces(ReadLine(file));
    if (state.Stopped()) return nullptr;
    if (line.empty()) return state.Fail(errUnexpectedEnd, ""), nullptr;
    std::string keyword;
    std::string operand = line;
    GetWord(keyword, operand);
    keyword = UpperCase(keyword);
    if (keyword == "END") break;
    if (TReadListener* listener = state.Options.Listener) listener->CommandRead({file.LineNumber(), file.LastRawLine(), line});
    if (UpperCase(line) == "REXX") {
      std::optional<std::string> procedure = ReadRexxProcedure(state);
      if (!procedure) return nullptr;
      list->Items.push_back(std::make_unique<TRexxCommand>(std::move(*procedure), eventName));
    } else {
      std::unique_ptr<TCommand> command = ParseCommand(state, keyword, operand, owner);
      if (command == nullptr) return nullptr;
      list->Items.push_back(std::move(command));
    }
    if (file.AtEnd()) break;
  }
  return list;
}
