// The checks behind the warnings, one function per kind, each on one event at a time.

#include "status/warnings.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "base/number.h"
#include "base/text.h"
#include "config/line_reader.h"
#include "events/calendar.h"
#include "events/change_event.h"
#include "events/evaluate_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "events/time_event.h"
#include "status/explain.h"
#include "status/rexx_condition.h"
#include "status/rexx_loops.h"
#include "status/paths.h"

namespace {

// Walks the loaded events in file order and collects a text for whatever will not work as written.
// FindWarnings picks the checks by event type and hands each one the event, its source record and
// a single shared collector. The checks return nothing and do not stop one another, so one event
// can gather several warnings. Events and sources are parallel lists: index i must mean the same
// event in both. The map of first names is the only other state carried from one event to the
// next, and sorting comes last because the checks do not add in line order.
class TWarnings {
 public:
  void Add(std::int32_t line, std::string text) { List.push_back({line, std::move(text)}); }
  // The stable sort keeps warnings of one line in the order the checks added them. The list is
  // moved out, so this is the last call on the collector.
  std::vector<TWarning> Sorted() {
    std::stable_sort(List.begin(), List.end(), [](const TWarning& a, const TWarning& b) { return a.Line < b.Line; });
    return std::move(List);
  }

 private:
  std::vector<TWarning> List;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The parsed value is thrown away; what counts is that ParseNumber accepts the text, so the answer
// follows its number syntax.
bool IsNumber(std::string_view text) {
  std::int32_t value = 0;
  return ParseNumber(text, value);
}

// A part of a time text that is neither empty nor a number counts as 0.
void CheckTimeParts(TWarnings& out, std::int32_t line, std::string_view text, const char* what) {
  // Without a colon the whole text is the first part and the second stays empty, which the loop
  // skips: "1h" is judged once, while "ab:30" is judged as "ab" and "30". Only the first colon
  // splits.
  const std::size_t colon = text.find(':');
  const std::array<std::string_view, 2> parts = colon == std::string_view::npos
                                                    ? std::array<std::string_view, 2>{text, {}}
                                                    : std::array<std::string_view, 2>{text.substr(0, colon), text.substr(colon + 1)};
  for (std::string_view part : parts) {
    if (!part.empty() && !IsNumber(part)) {
      out.Add(line, std::string(what) + " " + Quoted(text) + ": " + Quoted(part) + " is no number and counts as 0");
      // One text gives at most one warning, even when both parts are unreadable.
      return;
    }
  }
}

void CheckTimeOfDay(TWarnings& out, const TEventSource& source) {
  const std::int32_t line = source.Header.Number;
  // GetWord takes the first word off the text it is given, so it works on a copy: "00:00 EVERY
  // 12:00" leaves "00:00" in start and "EVERY 12:00" in rest.
  std::string start;
  std::string rest = source.Arguments;
  GetWord(start, rest);
  const TStartParts parts = SplitStartTime(start);
  // An unreadable weekday ends up here too: "Mo.10:00" is read as 8, which is as much out of range
  // as the 7 of "7.10:00".
  if (parts.HasWeekday && (parts.Weekday < 0 || parts.Weekday > 6)) {
    out.Add(line, "the weekday of " + Quoted(start) + " is read as " + std::to_string(parts.Weekday) +
                      ", not one of 0 (Sunday) to 6 (Saturday): the first start falls on another day than meant");
  }
  const TTimeParts time = SplitTime(parts.TimeOfDay);
  CheckTimeParts(out, line, parts.TimeOfDay, "the time of day");
  // This comes before the range test so that a lone number gets the message about the colon: "10"
  // means 10 minutes, not 10 hours.
  if (!time.HasColon && !parts.TimeOfDay.empty()) {
    out.Add(line, "the time of day " + Quoted(parts.TimeOfDay) + " has no colon: it is read as " +
                      DurationText(time.Minutes) + " after midnight");
  } else if (time.Hours < 0 || time.Hours > 23 || time.Minutes < 0 || time.Minutes > 59) {
    // The total is in minutes and may pass a full day: 24:30 gives 24 * 60 + 30 = 1470, worded as
    // 1 day 30 minutes.
    const std::int32_t total = ParseTime(parts.TimeOfDay);
    out.Add(line, "the time of day " + Quoted(parts.TimeOfDay) + " has hours above 23 or minutes above 59: it is read as " +
                      DurationText(total) + " after midnight");
  }
  // The word after the start is the separator whatever it says, and only what follows it is the
  // period. With "10:00 02:00" the separator swallows "02:00" and nothing is left to check here;
  // CheckNeverDue explains that case.
  if (!rest.empty()) {
    std::string separator;
    GetWord(separator, rest);
    if (!rest.empty()) CheckTimeParts(out, line, rest, "the period");
  }
}

void CheckNeverDue(TWarnings& out, const TTimeEvent& event, const TEventSource& source) {
  // A negative Lateness marks the empty window; 0 or more leaves the event alone.
  if (event.Lateness >= 0) return;
  std::string text = "this " + source.TypeWord + " event can never become due: with a period of " +
                     DurationText(event.Period) + " its window to start in is empty";
  std::string start;
  std::string rest = source.Arguments;
  GetWord(start, rest);
  // The hint is added only when exactly one word follows the start, as in "10:00 02:00". EVERY has
  // no separator word, so it is left out.
  if (source.TypeWord == "TIME" && !rest.empty() && rest.find(' ') == std::string::npos) {
    text += " (" + Quoted(rest) + " is taken as the separator word, and no period follows it)";
  }
  out.Add(source.Header.Number, text);
}

void CheckCondition(TWarnings& out, const TEvaluateEvent& event, const TEventSource& source) {
  const std::int32_t line = source.Header.Number;
  const std::string condition = "the condition " + Quoted(event.Expression);
  // The raw header gets the same tab and blank treatment as the cleaned one, so a difference means
  // that text was cut off. Only conditions are tested this way, which lets a TIME header carry a
  // comment without a warning. There is no return: what is left is still judged below.
  if (Trim(TabsToSpaces(source.Header.Raw)) != source.Header.Cleaned) {
    out.Add(line, "the ';' comment rule cut this header: " + condition + " is what is left of it");
  }
  const TConditionVerdict verdict = JudgeCondition(event.Expression);
  switch (verdict.Kind) {
    case TConditionKind::Varying:
      return;
    case TConditionKind::Invalid:
      out.Add(line, condition + " is no valid REXX expression (" + verdict.Detail + "): it never yields YES");
      return;
    case TConditionKind::Empty:
      out.Add(line, "the condition is empty: it never yields YES");
      return;
    case TConditionKind::Truth:
      // The suggested rewrite works by position: 1 + 0 picks the first word, NO, and 1 + 1 the
      // second, YES.
      out.Add(line, condition + " yields 1 or 0 (the result of " + verdict.Detail +
                        "), never the word YES: the event never runs; word('NO YES', 1 + (...)) turns it into NO or YES");
      return;
    case TConditionKind::Number:
      out.Add(line, condition + " yields a number, never the word YES: the event never runs");
      return;
    case TConditionKind::AlwaysYes:
      out.Add(line, condition + " is a constant that yields YES: the event runs every 5 s, for as long as the daemon runs");
      return;
    case TConditionKind::Constant:
      out.Add(line, condition + " calls no function, so it yields the same every time (an unset variable is its own "
                                "name in capitals): it never runs, or runs every 5 s");
      return;
  }
}

void CheckCutLines(TWarnings& out, const TEventSource& source) {
  for (const TCommandSource& command : source.Commands) {
    const std::string whole = Trim(TabsToSpaces(command.Line.Raw));
    // Keywords are compared in capitals, as the source recorder stores them. Other commands may
    // end in a comment without a warning.
    if (command.Keyword == "EXEC" && whole != command.Line.Cleaned) {
      // The cut part is found by length, so the cleaned line must be a beginning of the whole one:
      // "EXEC cp a b" has 11 characters, and "EXEC cp a b; rm a" from there on is "; rm a".
      out.Add(command.Line.Number, "the ';' comment rule cut this EXEC line: only " + Quoted(command.Line.Cleaned) +
                                       " is run; " + Quoted(Trim(whole.substr(command.Line.Cleaned.size()))) +
                                       " is taken as a comment");
    }
    for (const TSourceLine& line : command.Rexx) {
      const std::string rexx = Trim(TabsToSpaces(line.Raw));
      if (rexx != line.Cleaned) {
        out.Add(line.Number, "the ';' comment rule cut this REXX line to " + Quoted(line.Cleaned) + "; " +
                                 Quoted(Trim(rexx.substr(line.Cleaned.size()))) + " is taken as a comment");
      }
    }
  }
}

void CheckClockLoops(TWarnings& out, const TEventSource& source) {
  for (const TCommandSource& command : source.Commands) {
    for (const TClockLoop& loop : FindClockLoops(command.Rexx)) {
      out.Add(loop.Line, "DO " + loop.Keyword + " with " + loop.Function +
                             "(): the interpreter reads the clock once for the whole DO clause, so the condition "
                             "never changes and the loop never ends (or never runs); test the clock inside the loop: "
                             "do forever / if time('E') >= 3 then leave / end");
    }
  }
}

void CheckRunTargets(TWarnings& out, const TEventList& events, const TEventSource& source) {
  for (const TCommandSource& command : source.Commands) {
    // The search covers the complete event list, so RUN may name an event that is defined further
    // down.
    if (command.Keyword != "RUN" || events.FindByName(command.Operand) != nullptr) continue;
    out.Add(command.Line.Number, "RUN " + command.Operand + ": no event of that name is in this file");
  }
}

void CheckPrograms(TWarnings& out, const TEventSource& source) {
  for (const TCommandSource& command : source.Commands) {
    if (command.Keyword != "EXEC") continue;
    const std::string program = ShellProgram(command.Operand);
    // An empty program name leaves nothing to look for and is passed over.
    if (!program.empty() && !ProgramFound(program)) {
      out.Add(command.Line.Number, "EXEC: the program " + Quoted(program) + " is not found on PATH");
    }
  }
}

void CheckFolder(TWarnings& out, const TEventSource& source, const char* what, const std::string& path) {
  const std::string folder = FolderOf(path);
  // Only the folder is tested; the file itself may be absent. A path that names a file instead of
  // a folder also counts as missing.
  if (!FolderExists(folder)) {
    out.Add(source.Header.Number, std::string("the folder ") + Quoted(folder) + " of the " + what + " " + Quoted(path) +
                                      " does not exist");
  }
}

void CheckWatchedFolders(TWarnings& out, const TEvent& event, const TEventSource& source) {
  // Each cast relies on GetType telling the true class of the event, so a new case must pair the
  // two correctly.
  switch (event.GetType()) {
    case evFlag: CheckFolder(out, source, "flag file", static_cast<const TFlagEvent&>(event).FlagFile); return;
    case evMask: CheckFolder(out, source, "mask", static_cast<const TMaskEvent&>(event).Mask); return;
    case evChange: CheckFolder(out, source, "watched file", static_cast<const TChangeEvent&>(event).WatchedFile); return;
    default: return;
  }
}

// names: the index of the first event of each name, filled in file order.
void CheckDuplicate(TWarnings& out, const TCheckedFile& file, std::size_t index,
                    std::unordered_map<std::string, std::size_t>& names) {
  const TEvent& event = *file.Events->At(index);
  // An existing entry is left as it is, so a third event of the same name is still compared with
  // the first one.
  const auto [first, isFirst] = names.try_emplace(event.Name, index);
  if (isFirst) return;
  out.Add(file.Sources[index].Header.Number,
          "a second event named " + event.Name + " (the first is at line " +
              std::to_string(file.Sources[first->second].Header.Number) +
              "): its mutex cannot be made, so every run of it is refused; RUN finds the first");
}

void CheckStartAndEnd(TWarnings& out, const TEvent& event, const TEventSource& source) {
  // Without a trigger these two names are used as intended, hence no warning for evNone.
  if ((event.Name != "STARTUP" && event.Name != "CLEANUP") || event.GetType() == evNone) return;
  out.Add(source.Header.Number, event.Name + " has the trigger " + source.TypeWord + ": it runs " +
                                    (event.Name == "STARTUP" ? "at start" : "at the end") +
                                    " and also whenever its trigger fires");
}

}  // namespace

std::vector<TWarning> FindWarnings(const TCheckedFile& file) {
  TWarnings out;
  // This must come before the loop: when reading stops half-way, Events stays unset and may not be
  // dereferenced.
  if (!file.Loaded()) return {};
  std::unordered_map<std::string, std::size_t> names;
  for (std::size_t i = 0; i < file.Events->Count(); ++i) {
    const TEvent& event = *file.Events->At(i);
    const TEventSource& source = file.Sources[i];
    if (event.GetType() == evTime) {
      const auto& time = static_cast<const TTimeEvent&>(event);
      // TIME and EVERY both make a time event, so the word in the file decides how the arguments
      // are read: for EVERY all of them are the period. The check for an empty window applies to
      // both.
      if (source.TypeWord == "TIME") CheckTimeOfDay(out, source);
      if (source.TypeWord == "EVERY") CheckTimeParts(out, source.Header.Number, source.Arguments, "the period");
      CheckNeverDue(out, time, source);
    }
    if (event.GetType() == evEvaluate) CheckCondition(out, static_cast<const TEvaluateEvent&>(event), source);
    CheckCutLines(out, source);
    CheckClockLoops(out, source);
    CheckRunTargets(out, *file.Events, source);
    CheckPrograms(out, source);
    CheckWatchedFolders(out, event, source);
    CheckDuplicate(out, file, i, names);
    CheckStartAndEnd(out, event, source);
  }
  return out.Sorted();
}
