// The event header grammar:
//   EVENT name ["comment"] [GROUP g] [PRIORITY p] TYPE type [arguments]
// then the command block, then the object of the type's class.

#include "config/event_reader.h"

#include <memory>
#include <optional>
#include <string>

#include "base/number.h"
#include "base/settings.h"
#include "config/command_block.h"
#include "config/line_reader.h"
#include "config/read_state.h"
#include "events/change_event.h"
#include "events/evaluate_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "events/semaphore_event.h"
#include "events/time_event.h"
#include "exec/command_list.h"
#include "log/log.h"

namespace {

// Eight words lead to seven event classes: Time and Every both become a TTimeEvent and differ in
// its kind. A new value needs a row in kTypeWords to be recognised and a case in BuildEvent to be
// built.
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
  // Upper-cased when read, so "EVENT backup" and "EVENT Backup" give the same name. The comment
  // keeps its case.
  std::string Name;
  std::string Comment;
  std::uint16_t Group = 0;
  std::int32_t Priority = 0;
  THeaderType Type = THeaderType::None;
  // Points at a literal, either this one or a word of kTypeWords, so it stays valid however the
  // header is copied.
  const char* TypeWord = "";
  std::string Arguments;
  // FLAG: the file without its "!"; CHANGE: the file without its "!".
  std::string File;
  bool DueWhenPresent = true;
  bool PreProcessing = false;
  bool WatchAccess = false;
};

// The value is meant for use only when this returns true. Unlike the numbers of DELAY and WAIT,
// which fall back to 0, a bad number here makes the header fail.
bool ValueInRange(const std::string& word, std::int32_t low, std::int32_t high, std::int32_t& value) {
  return ParseNumber(word, value) && value >= low && value <= high;
}

// Only the word taken off is upper-cased. The rest keeps its case, which file names and other
// arguments further along the line rely on.
void SplitUpper(std::string& word, std::string& rest) {
  GetWord(word, rest);
  word = UpperCase(word);
}

// The comment directly after the name; the character right after its closing quote is
// skipped unread.
bool ReadComment(TReadState& state, std::string& rest, THeader& header) {
  // No quote means no comment, which is fine; the line is left for the next word to be read.
  if (rest.empty() || rest[0] != '"') return true;
  const std::size_t close = rest.find('"', 1);
  if (close == std::string::npos) return state.Fail(errNoQuotte, rest);
  header.Comment = rest.substr(1, close - 1);
  // For a line rest of "Nightly" in quotes and then GROUP 3, the closing quote is at 8 and the
  // rest starts at 10 with GROUP. When the quote is the last character, close + 2 lies beyond the
  // end, where substr would throw, so the rest becomes empty instead.
  rest = close + 2 <= rest.size() ? Trim(std::string_view(rest).substr(close + 2)) : std::string();
  return true;
}

bool ReadFlagArguments(TReadState& state, THeader& header) {
  std::string rest = header.Arguments;
  std::string file;
  GetWord(file, rest);
  rest = UpperCase(rest);
  // The whole remainder is compared, so a second word after the modifier is an error too. Without
  // a modifier the global PreProcess decides, as it stands when the header is read.
  if (rest == "PREPROCESS") header.PreProcessing = true;
  else if (rest == "POSTPROCESS") header.PreProcessing = false;
  else if (rest.empty()) header.PreProcessing = PreProcess;
  else return state.Fail(errUnknownFlagModifyer, rest);
  // "!done.flg" gives the file done.flg and DueWhenPresent false. The size is tested first because
  // the file may be missing, which counts as no "!".
  header.DueWhenPresent = !(file.size() > 0 && file[0] == '!');
  header.File = header.DueWhenPresent ? file : file.substr(1);
  return true;
}

void ReadChangeArguments(THeader& header) {
  // Takes the arguments whole rather than their first word, so a file name with spaces stays in
  // one piece, unlike that of FLAG.
  header.WatchAccess = !header.Arguments.empty() && header.Arguments[0] == '!';
  header.File = header.WatchAccess ? header.Arguments.substr(1) : header.Arguments;
}

// The header of the line; nothing when it is bad (the error is noted in state).
std::optional<THeader> ReadHeader(TReadState& state, std::string line) {
  THeader header;
  std::string word;
  SplitUpper(word, line);
  // The comma notes the error and then returns the empty header; the same form is used for the
  // other errors below.
  if (word != "EVENT") return state.Fail(errNoEvent, word), std::nullopt;
  SplitUpper(header.Name, line);
  if (!ReadComment(state, line, header)) return std::nullopt;

  SplitUpper(word, line);
  // GROUP and PRIORITY are optional but their order is fixed. Each branch ends by reading the next
  // word, so that the check behind it sees what follows. "PRIORITY 3 GROUP 2 TYPE NONE" therefore
  // fails with errNoType on the word GROUP.
  if (word == "GROUP") {
    std::string value;
    GetWord(value, line);
    std::int32_t group = 0;
    if (!ValueInRange(value, 0, 255, group)) return state.Fail(errBadGroup, value), std::nullopt;
    header.Group = static_cast<std::uint16_t>(group);
    SplitUpper(word, line);
  }
  if (word == "PRIORITY") {
    std::string value;
    GetWord(value, line);
    if (!ValueInRange(value, 0, 15, header.Priority)) return state.Fail(errBadPriority, value), std::nullopt;
    SplitUpper(word, line);
  }
  if (word != "TYPE") return state.Fail(errNoType, word), std::nullopt;

  SplitUpper(word, line);
  // Kept before the type is known, and in its original case. FLAG and CHANGE take it apart below;
  // the other types, except NONE, hand it unparsed to their event's constructor.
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
  if (!known) return state.Fail(errUnknownType, word), std::nullopt;
  if (header.Type == THeaderType::Flag && !ReadFlagArguments(state, header)) return std::nullopt;
  if (header.Type == THeaderType::Change) ReadChangeArguments(header);
  return header;
}

// Takes over the commands and gives them to the event. Arguments that were not parsed in the
// header are passed on as text.
std::unique_ptr<TEvent> BuildEvent(const THeader& h, std::unique_ptr<TCommandList> commands,
                                   const TReadOptions& options) {
  const TNamedObjects objects = options.NamedObjects;
  switch (h.Type) {
    case THeaderType::Flag:
      return std::make_unique<TFlagEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.File,
                                          h.DueWhenPresent, h.PreProcessing, objects);
    case THeaderType::None:
      return std::make_unique<TNoneEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands), objects);
    case THeaderType::Semaphore:
      return std::make_unique<TSemaphoreEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands),
                                               h.Arguments, objects);
    case THeaderType::Time:
    case THeaderType::Every:
      // The only class here that also gets the last-run store and the clock from the options.
      return std::make_unique<TTimeEvent>(h.Type == THeaderType::Time ? TTimeEvent::Kind::Time
                                                                      : TTimeEvent::Kind::Every,
                                          h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.Arguments,
                                          options.LastRuns, options.Clock, objects);
    case THeaderType::Mask:
      return std::make_unique<TMaskEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.Arguments,
                                          objects);
    case THeaderType::Change:
      return std::make_unique<TChangeEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands), h.File,
                                            h.WatchAccess, objects);
    case THeaderType::Evaluate:
      return std::make_unique<TEvaluateEvent>(h.Name, h.Group, h.Comment, h.Priority, std::move(commands),
                                              h.Arguments, objects);
  }
  // Each value of THeaderType returns from the switch, so this is reached only by a value outside
  // the enumeration.
  return nullptr;
}

}  // namespace

// Reads one event and adds it to the list. False means that an error was noted in state; true does
// not promise a new event, since it is also the answer when only empty lines were left.
bool ReadEvent(TReadState& state, TEventList& list) {
  TEventsText& file = state.Text;
  std::string line;
  do {
    line = ReadLine(file);
  } while (line.empty() && !file.AtEnd());
  // Has to come before the test for an empty line, or a text that failed to be read would pass for
  // the end of the file.
  if (state.Stopped()) return false;
  if (line.empty()) return true;

  const std::optional<THeader> header = ReadHeader(state, line);
  if (!header) return false;
  if (TReadListener* listener = state.Options.Listener) {
    // Called before the block is read, because the line number and raw line are those of the last
    // line read. The listener may thus hear of a header whose block then fails and whose event is
    // never added.
    listener->HeaderRead({file.LineNumber(), file.LastRawLine(), line}, header->TypeWord, header->Arguments);
  }
  std::unique_ptr<TCommandList> commands = ReadCommandBlock(state, header->Name, header->Comment);
  if (commands == nullptr) return false;
  std::unique_ptr<TEvent> event = BuildEvent(*header, std::move(commands), state.Options);
  list.Add(std::move(event));
  // Logged only once the event is in the list. The values come from the header, which still has
  // its own copies after the event has been handed over.
  if (header->Comment.empty()) LogMessage({header->Group, header->Name}, str_EventRead);
  else LogMessage({header->Group, header->Name, header->Comment}, str_EventReadComment);
  return true;
}
