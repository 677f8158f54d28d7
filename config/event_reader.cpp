// The event header grammar:
//   EVENT name ["comment"] [GROUP g] [PRIORITY p] TYPE type [arguments]
// then the command block, then the object of the type's class.

#include "config/event_reader.h"

#include <memory>
#include <string>

#include "base/number.h"
#include "base/settings.h"
#include "config/command_block.h"
#include "config/line_reader.h"
#include "config/read_listener.h"
#include "events/change_event.h"
#include "events/evaluate_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "events/semaphore_event.h"
#include "events/time_event.h"
#include "exec/command_list.h"
#include "log/log.h"

namespace {

enum class THeaderType { Flag, None, Semaphore, Time, Every, Mask, Change, Evaluate };

struct TTypeWord {
  const char* Word;
  THeaderType Type;
};
// In the order the type words are compared.
constexpr TTypeWord kTypeWords[] = {
    {"FLAG", THeaderType::Flag},   {"NONE", THeaderType::None},     {"SEMAPHORE", THeaderType::Semaphore},
    {"TIME", THeaderType::Time},   {"EVERY", THeaderType::Every},   {"MASK", THeaderType::Mask},
    {"CHANGE", THeaderType::Change}, {"EVALUATE", THeaderType::Evaluate},
};

// Everything the header says, before the block is read.
struct THeader {
  std::string Name;
  std::string Comment;
  std::uint16_t Group = 0;
  std::int32_t Priority = 0;
  THeaderType Type = THeaderType::None;
  const char* TypeWord = "";
  std::string Arguments;
  // FLAG: the file without its "!"; CHANGE: the file without its "!".
  std::string File;
  bool DueWhenPresent = true;
  bool PreProcessing = false;
  bool WatchAccess = false;
};

bool ValueInRange(const std::string& word, std::int32_t low, std::int32_t high, std::int32_t& value) {
  return ParseNumber(word, value) && value >= low && value <= high;
}

void SplitUpper(std::string& word, std::string& rest) {
  GetWord(word, rest);
  word = UpperCase(word);
}

// The comment directly after the name; the character right after its closing quote is
// skipped unread.
void ReadComment(std::string& rest, THeader& header) {
  if (rest.empty() || rest[0] != '"') return;
  const std::size_t close = rest.find('"', 1);
  if (close == std::string::npos) ConfigError(errNoQuotte, rest);
  header.Comment = rest.substr(1, close - 1);
  rest = close + 2 <= rest.size() ? Trim(std::string_view(rest).substr(close + 2)) : std::string();
}

void ReadFlagArguments(THeader& header) {
  std::string rest = header.Arguments;
  std::string file;
  GetWord(file, rest);
  rest = UpperCase(rest);
  if (rest == "PREPROCESS") header.PreProcessing = true;
  else if (rest == "POSTPROCESS") header.PreProcessing = false;
  else if (rest.empty()) header.PreProcessing = PreProcess;
  else ConfigError(errUnknownFlagModifyer, rest);
  header.DueWhenPresent = !(file.size() > 0 && file[0] == '!');
  header.File = header.DueWhenPresent ? file : file.substr(1);
}

void ReadChangeArguments(THeader& header) {
  header.WatchAccess = !header.Arguments.empty() && header.Arguments[0] == '!';
  header.File = header.WatchAccess ? header.Arguments.substr(1) : header.Arguments;
}

THeader ReadHeader(std::string line) {
  THeader header;
  std::string word;
  SplitUpper(word, line);
  if (word != "EVENT") ConfigError(errNoEvent, word);
  SplitUpper(header.Name, line);
  ReadComment(line, header);

  SplitUpper(word, line);
  if (word == "GROUP") {
    std::string value;
    GetWord(value, line);
    std::int32_t group = 0;
    if (!ValueInRange(value, 0, 255, group)) ConfigError(errBadGroup, value);
    header.Group = static_cast<std::uint16_t>(group);
    SplitUpper(word, line);
  }
  if (word == "PRIORITY") {
    std::string value;
    GetWord(value, line);
    if (!ValueInRange(value, 0, 15, header.Priority)) ConfigError(errBadPriority, value);
    SplitUpper(word, line);
  }
  if (word != "TYPE") ConfigError(errNoType, word);

  SplitUpper(word, line);
  header.Arguments = line;
  bool known = false;
  for (const TTypeWord& entry : kTypeWords) {
    if (word == entry.Word) {
      header.Type = entry.Type;
      header.TypeWord = entry.Word;
      known = true;
      break;
    }
  }
  if (!known) ConfigError(errUnknownType, word);
  if (header.Type == THeaderType::Flag) ReadFlagArguments(header);
  if (header.Type == THeaderType::Change) ReadChangeArguments(header);
  return header;
}

std::unique_ptr<TEvent> BuildEvent(const THeader& h, std::unique_ptr<TCommandList> commands) {
  switch (h.Type) {
    case THeaderType::Flag:
      return std::make_unique<TFlagEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.File,
                                          h.DueWhenPresent, h.PreProcessing);
    case THeaderType::None:
      return std::make_unique<TNoneEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands));
    case THeaderType::Semaphore:
      return std::make_unique<TSemaphoreEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands),
                                               h.Arguments);
    case THeaderType::Time:
    case THeaderType::Every:
      return std::make_unique<TTimeEvent>(h.Type == THeaderType::Time ? TTimeEvent::Kind::Time
                                                                      : TTimeEvent::Kind::Every,
                                          h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.Arguments);
    case THeaderType::Mask:
      return std::make_unique<TMaskEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.Arguments);
    case THeaderType::Change:
      return std::make_unique<TChangeEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.File,
                                            h.WatchAccess);
    case THeaderType::Evaluate:
      return std::make_unique<TEvaluateEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands),
                                              h.Arguments);
  }
  return nullptr;
}

}  // namespace

void ReadEvent(TEventsText& file, TEventList& list) {
  std::string line;
  do {
    line = ReadLine(file);
  } while (line.empty() && !file.AtEnd());
  if (line.empty()) return;

  THeader header = ReadHeader(line);
  if (TReadListener* listener = ReadListener()) {
    listener->HeaderRead({LineNumber, file.LastRawLine(), line}, header.TypeWord, header.Arguments);
  }
  std::unique_ptr<TCommandList> commands = ReadCommandBlock(file, header.Name, header.Comment);
  std::unique_ptr<TEvent> event = BuildEvent(header, std::move(commands));
  list.Add(std::move(event));
  if (header.Comment.empty()) LogMessage({header.Group, header.Name}, str_EventRead);
  else LogMessage({header.Group, header.Name, header.Comment}, str_EventReadComment);
}
