// The trigger of each class in words, from the fields the daemon's constructors set.

#include "status/explain.h"

#include "base/text.h"
#include "base/watch_mode.h"
#include "events/calendar.h"
#include "events/change_event.h"
#include "events/evaluate_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "events/semaphore_event.h"
#include "events/time_event.h"
#include "status/local_time.h"

namespace {

// The REXX-evaluate watcher asks every 5 s. So does the flag watcher, which besides asks
// an idle event at once when the file system tells of its trigger; reading a file does not
// wake it.
constexpr const char* kPolled = "checked every 5 s";
constexpr const char* kWatched = "seen at once, and checked every 5 s";

// The argument tells whether the change in question can wake the watcher at all; even then the
// quick wording holds only in Inotify mode. WatchMode is read at the time of the call, so the text
// depends on the mode set by then.
const char* FileTiming(bool changeWakesTheWatcher) {
  return changeWakesTheWatcher && WatchMode == TWatchMode::Inotify ? kWatched : kPolled;
}

// Both 1 and -1 take the singular; 0 takes the plural, as in "0 minutes".
std::string Count(std::int64_t value, const char* unit) {
  return std::to_string(value) + " " + unit + (value == 1 || value == -1 ? "" : "s");
}

// The first 11 characters are the date and its separator, as in "2024-05-01 23:30", which leaves
// "23:30".
std::string TimeOfDay(const os2::DATETIME& moment) { return DateTimeText(moment).substr(11); }

std::string LateText(std::int32_t lateness) {
  return lateness == 0 ? "may not start late" : "may start up to " + Count(lateness, "minute") + " late";
}

// Needs both arguments: the event holds the computed period, lateness and next run, while only the
// source still shows whether EVERY or a weekday was written.
std::string TimeTrigger(const TTimeEvent& event, const TEventSource& source) {
  // Tested first, since no start time is worth naming when the event can never start. A period of
  // 0 minutes ends here.
  if (event.Lateness < 0) {
    return "never: with a period of " + DurationText(event.Period) + " its window to start in is empty";
  }
  // NextRun still holds the first start as built; once the schedule has moved it on, the time and
  // weekday named below would be those of a later run.
  const os2::DATETIME start = DateTimeOfMinute(event.NextRun);
  if (source.TypeWord == "EVERY") return "every " + DurationText(event.Period) + ", first at start, " + LateText(event.Lateness);
  std::string startWord;
  // A copy, because GetWord works on the string it is given and the source must stay as it is.
  std::string rest = source.Arguments;
  GetWord(startWord, rest);
  const bool weekday = SplitStartTime(startWord).HasWeekday;
  std::string text;
  // A written weekday keeps a one-day period out of this branch: it then reads "every 1 day,
  // counted from Monday 06:00", so the day the count starts from is not lost.
  if (event.Period == kMinutesPerDay && !weekday) {
    // For example "23:30" with a period of 1440 minutes gives "daily at 23:30".
    text = "daily at " + TimeOfDay(start);
  } else if (event.Period == kMinutesPerWeek) {
    // The weekday comes from the computed start, so this also works for a weekly period written
    // without one.
    text = "weekly on " + WeekdayName(start.weekday) + " at " + TimeOfDay(start);
  } else if (weekday) {
    text = "every " + DurationText(event.Period) + ", counted from " + WeekdayName(start.weekday) + " " + TimeOfDay(start);
  } else {
    text = "every " + DurationText(event.Period) + ", counted from " + TimeOfDay(start) + " of the day the daemon starts";
  }
  return text + ", " + LateText(event.Lateness);
}

// The event resets its own trigger: a flag awaited as present is deleted, one awaited as absent is
// created. PreProcessing decides whether that comes before or after the run.
std::string FlagTrigger(const TFlagEvent& event) {
  std::string text = "when " + event.FlagFile + (event.DueWhenPresent ? " exists" : " does not exist");
  text += event.DueWhenPresent ? "; the flag is deleted " : "; the flag is created (empty) ";
  text += event.PreProcessing ? "before the run" : "after the run";
  return text + "; " + FileTiming(true);
}

// The casts rely on GetType matching the real class, so a new event class needs its own case here.
// Only the time trigger reads source.
std::string ClassTrigger(const TEvent& event, const TEventSource& source) {
  switch (event.GetType()) {
    case evTime:
      return TimeTrigger(static_cast<const TTimeEvent&>(event), source);
    case evFlag:
      return FlagTrigger(static_cast<const TFlagEvent&>(event));
    case evMask:
      return "when a file matches " + static_cast<const TMaskEvent&>(event).Mask + "; " + FileTiming(true);
    case evChange: {
      const auto& change = static_cast<const TChangeEvent&>(event);
      // Reading a file does not wake the watcher, so a watch on the last-access time is described
      // as polled in either mode.
      return std::string("when the ") + (change.WatchAccess ? "last-access" : "last-write") + " time of " +
             change.WatchedFile + " changes; " + FileTiming(!change.WatchAccess);
    }
    case evSemaphore:
      return "when " + static_cast<const TSemaphoreEvent&>(event).SemaphoreName + " is posted";
    case evEvaluate:
      return "when the REXX condition " + static_cast<const TEvaluateEvent&>(event).Expression + " yields YES; " +
             kPolled;
    default:
      return "";
  }
}

}  // namespace

// Splits into days, hours and minutes and leaves out the parts that are 0. 10170 minutes are 7
// days with 90 minutes over: "7 days 1 hour 30 minutes".
std::string DurationText(std::int32_t minutes) {
  // With 0 the loop below would skip all three parts and return an empty text.
  if (minutes <= 0) return Count(minutes, "minute");
  std::string text;
  const std::int32_t days = minutes / kMinutesPerDay;
  const std::int32_t hours = minutes % kMinutesPerDay / 60;
  const std::int32_t rest = minutes % 60;
  for (const auto& [value, unit] : {std::pair{days, "day"}, std::pair{hours, "hour"}, std::pair{rest, "minute"}}) {
    if (value == 0) continue;
    if (!text.empty()) text += ' ';
    text += Count(value, unit);
  }
  return text;
}

std::string TriggerText(const TEvent& event, const TEventSource& source) {
  // An event without a trigger of its own is described by its name alone; STARTUP and CLEANUP are
  // the two names the daemon runs by itself.
  if (event.GetType() == evNone) {
    if (event.Name == "STARTUP") return "at start, before the watchers begin";
    if (event.Name == "CLEANUP") return "at the end, after every watcher and group has stopped";
    return "only when another event runs it (RUN)";
  }
  const std::string trigger = ClassTrigger(event, source);
  // With a trigger of their own, STARTUP and CLEANUP have two occasions to run, and the text names
  // both.
  if (event.Name == "STARTUP") return "at start, and " + trigger;
  if (event.Name == "CLEANUP") return "at the end, and " + trigger;
  return trigger;
}

std::vector<std::string> CommandLines(const TEventSource& source) {
  std::vector<std::string> lines;
  for (const TCommandSource& command : source.Commands) {
    lines.push_back(command.Line.Cleaned);
    // The two spaces are added here to set the procedure's lines off from the commands.
    for (const TSourceLine& line : command.Rexx) lines.push_back("  " + line.Cleaned);
  }
  return lines;
}
