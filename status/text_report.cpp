// The report as text: the file's verdict and its warnings first, compiler-style with the
// file name and line, then each event, then the daemon's status.

#include <string>

#include "events/calendar.h"
#include "platform/os2.h"
#include "status/check.h"
#include "status/local_time.h"

namespace {

// Turns a finished check report into one string, with all parts appended in reading order to a
// single output string that the helpers share by reference. TextReport leads: the verdict and
// warnings, then each event with its schedule part, then the daemon's status and the history where
// the report holds them. Schedules name events by index, so the helpers take the whole report
// along and look names up in its event list; those indices must be valid there. The Add helpers
// end what they add with a newline, while the functions that return a short text leave it to their
// caller.
std::string Plural(std::size_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// The record in the last-run file, and what it is.
std::string RecordText(const TEventSchedule& schedule) {
  // -1 marks a missing record, so it is not passed on as a minute number; the text stays empty
  // instead.
  const std::string at = schedule.LastRun == -1 ? std::string() : MinuteText(schedule.LastRun);
  switch (schedule.Record) {
    case TRecordKind::None: return "never";
    case TRecordKind::Run: return at;
    case TRecordKind::FirstCheck: return "never (first check " + at + ")";
    case TRecordKind::RunOrFirstCheck: return at + " (or first check)";
  }
  // Reached when Record holds none of the four kinds above; the bare minute is then shown without
  // a claim about what it is.
  return at;
}

// Joins the names in the order of the indices: two give "A, B", an empty list gives an empty
// string.
std::string Names(const TCheckReport& report, const std::vector<std::size_t>& indices) {
  std::string names;
  for (const std::size_t index : indices) names += (names.empty() ? "" : ", ") + report.Events[index].Name;
  return names;
}

// Who enters the event through RUN: the runs of time events and of STARTUP are played
// below; those of other events come when their triggers say, which no schedule knows.
void AddRunBy(std::string& out, const TCheckReport& report, const TEventSchedule& schedule) {
  // One event can get both lines: if a time event and a flag event both run it, the first goes to
  // played and the second to unknown.
  std::vector<std::size_t> played;
  std::vector<std::size_t> unknown;
  for (const std::size_t index : schedule.RunBy) {
    const TEventReport& event = report.Events[index];
    (event.Schedule || event.Name == "STARTUP" ? played : unknown).push_back(index);
  }
  if (!played.empty()) {
    out += "  also run through RUN when " + Names(report, played) +
           " runs: each such run is recorded as its run and moves its own next start one period on\n";
  }
  if (!unknown.empty()) {
    out += "  also run through RUN when " + Names(report, unknown) +
           " runs, which tavcheck cannot know: the starts below leave those runs out, and each of them would move "
           "the next start later\n";
  }
}

void AddSchedule(std::string& out, const TCheckReport& report, const TEventSchedule& schedule) {
  out += "  last run: " + RecordText(schedule) + "\n";
  if (schedule.Record == TRecordKind::FirstCheck) {
    out += "    (a record one period and a minute before a start is what the daemon's first check of an event "
           "without a record stores)\n";
  } else if (schedule.Record == TRecordKind::RunOrFirstCheck) {
    out += "    (a first check stores that minute; a RUN, STARTUP or another event of this name may have run it "
           "then)\n";
  }
  AddRunBy(out, report, schedule);
  // There is no return here: refused starts still count as runs, so they are listed below like
  // others.
  if (schedule.Refused) {
    out += "  each start is refused, as the first event of this name holds the event's mutex; it counts as a run "
           "all the same, and its commands never run\n";
  }
  if (schedule.Never) {
    out += schedule.RunBy.empty() ? "  never starts\n" : "  its own trigger never starts it\n";
    // An event whose trigger never fires can still have runs, through RUN or as STARTUP. Leaving
    // just when the list is empty keeps those visible, and spares an event without them an empty
    // heading.
    if (schedule.Runs.empty()) return;
  }
  // With no starts asked for, the heading, the missed runs and the closing notes are all left out.
  if (report.Options.Next == 0) return;
  out += "  next starts of a daemon started " + DateTimeText(report.StartedAt) + ":\n";
  // A single missed run has one minute to show, several have a first and a last; zero adds no
  // line.
  if (schedule.Missed == 1) {
    out += "    not made up: the run due " + MinuteText(schedule.FirstMissed) + "\n";
  } else if (schedule.Missed > 1) {
    out += "    not made up: " + Plural(schedule.Missed, "run") + " due from " + MinuteText(schedule.FirstMissed) +
           " to " + MinuteText(schedule.LastMissed) + "\n";
  }
  for (const TScheduledRun& run : schedule.Runs) {
    switch (run.Kind) {
      case TRunKind::Skipped:
        // With a lateness of 60, a run due 08:00 and first looked at by a pass at 09:30 is 90
        // minutes late and gets this line. The cast to an unsigned count needs a lateness that is
        // not negative.
        out += "    skips the run due " + MinuteText(run.Due) + " (at " + DateTimeText(run.At) + " it is more than " +
               Plural(static_cast<std::size_t>(schedule.Lateness), "minute") + " late)\n";
        break;
      case TRunKind::OnTime: out += "    " + DateTimeText(run.At) + "\n"; break;
      case TRunKind::CatchUp:
        out += "    " + DateTimeText(run.At) + " (catches up the run due " + MinuteText(run.Due) + ")\n";
        break;
      case TRunKind::Late:
        out += "    " + DateTimeText(run.At) + " (late: due " + MinuteText(run.Due) + ", a minute the clock skipped)\n";
        break;
      case TRunKind::Startup: out += "    " + DateTimeText(run.At) + " (as STARTUP, when the daemon starts)\n"; break;
      case TRunKind::ByRun:
        out += "    " + DateTimeText(run.At) + " (through RUN when " + report.Events[run.By].Name + " runs)\n";
        break;
    }
  }
  // The total is given when the list has fewer entries than there were starts and skips. With 5
  // starts, 10 skips and 8 entries, 8 < 15 adds "(10 skips in all)"; with 15 entries the reader
  // can count them.
  if (schedule.Skips > 0 && schedule.Runs.size() < schedule.Starts + schedule.Skips) {
    out += "    (" + Plural(schedule.Skips, "skip") + " in all)\n";
  }
  // Fewer starts than asked for means the search ended first: 2 found of 5 wanted adds this line,
  // 5 of 5 does not.
  if (schedule.Starts < report.Options.Next) {
    out += "    (no further start within the years looked at)\n";
  }
}

void AddStatus(std::string& out, const TCheckReport& report, const TDaemonStatus& status) {
  out += "\ndaemon in namespace " + (status.Namespace.empty() ? std::string("(default)") : "\"" + status.Namespace + "\"") +
         ": ";
  // Nothing else in the status is read after an error, and the last runs below are left out with
  // it.
  if (status.Error != os2::NO_ERROR) {
    out += "the namespace cannot be looked at: " + CodeText(status.Error) + "\n";
    return;
  }
  out += (status.Running ? "running, process " + std::to_string(status.Pid) : std::string("not running")) + "\n";
  out += "  running now:";
  if (status.RunningEvents.empty()) out += " none";
  // The first name follows the colon after a space, later ones after a comma.
  const char* separator = " ";
  for (const TRunningEvent& event : status.RunningEvents) {
    out += separator + event.Name + " (process " + std::to_string(event.Pid) + ")";
    separator = ", ";
  }
  out += "\n  semaphores:";
  if (status.Semaphores.empty()) out += " none";
  // Set back for the second list, which would otherwise open with a comma whenever an event is
  // running.
  separator = " ";
  for (const TNamedSemaphore& semaphore : status.Semaphores) {
    out += separator + semaphore.Name +
           (semaphore.Posts == 0 ? " (reset)" : " (posted " + std::to_string(semaphore.Posts) + ")");
    separator = ", ";
  }
  out += "\n  last runs:";
  if (report.Schedules.empty()) out += " no time events";
  // These come from the report's schedules, not from the daemon's status, and use the same wording
  // as the event's own part.
  for (const TEventSchedule& schedule : report.Schedules) {
    out += " " + report.Events[schedule.Index].Name + " " + RecordText(schedule) + ";";
  }
  // Drops the semicolon after the last entry. Without the check, an empty list would lose the
  // final letter of "no time events".
  if (!report.Schedules.empty()) out.pop_back();
  out += "\n";
}

// "1.234 s": a duration in milliseconds.
std::string SecondsText(std::int64_t milliseconds) {
  // The remainder loses its leading zeros as a number, so they are put back: 1005 ms leaves "5",
  // padded to "005", which gives "1.005 s". The duration must not be negative, as a minus sign
  // would upset the padding length.
  std::string fraction = std::to_string(milliseconds % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(milliseconds / 1000) + "." + fraction + " s";
}

void AddHistory(std::string& out, const std::string& path, const THistorySummary& history) {
  out += "\nhistory " + path + ":";
  // An unreadable history is reported differently from a readable one without runs.
  if (!history.Error.empty()) {
    out += " cannot be read: " + history.Error + "\n";
    return;
  }
  if (history.Events.empty()) out += " no runs";
  out += "\n";
  for (const TEventHistory& event : history.Events) {
    out += "  " + event.Event + ": last run " + event.LastStarted + (event.LastFailed ? " failed" : " succeeded") +
           " in " + SecondsText(event.LastDurationMs) + ", last success " +
           (event.LastSuccess.empty() ? std::string("never") : event.LastSuccess) + ", " +
           std::to_string(event.FailuresLastDay) + " failed in the last 24 hours\n";
  }
}

}  // namespace

std::string TextReport(const TCheckReport& report) {
  const TCheckedFile& file = report.File;
  std::string out;
  if (file.ReadError != os2::NO_ERROR) {
    // The one report that goes to standard error; the status may follow on standard output.
  } else if (file.Error) {
    out += file.Name + ":" + std::to_string(file.Error->Line) + ": " + file.Error->Text + "\n";
  } else {
    out += file.Name + ": " + Plural(report.Events.size(), "event") + ", " +
           (report.Warnings.empty() ? std::string("no warnings") : Plural(report.Warnings.size(), "warning")) + "\n";
  }
  // Runs after each of the branches above, so warnings are printed even beside an error.
  for (const TWarning& warning : report.Warnings) {
    out += file.Name + ":" + std::to_string(warning.Line) + ": warning: " + warning.Text + "\n";
  }
  // An empty text means there is nothing to tell, and no blank line is added for it.
  if (const std::string lastRun = LastRunFileText(report); !lastRun.empty()) out += lastRun + "\n";
  for (const TEventReport& event : report.Events) {
    out += "\n" + event.Name + " (line " + std::to_string(event.Line) + ")";
    if (!event.Comment.empty()) out += ": " + event.Comment;
    out += "\n  group " + std::to_string(event.Group) + ", priority " + std::to_string(event.Priority) + ", type " +
           event.Type + "\n";
    out += "  " + event.Trigger + "\n";
    out += "  commands:" + std::string(event.Commands.empty() ? " none" : "") + "\n";
    for (const std::string& command : event.Commands) out += "    " + command + "\n";
    // Schedule holds a position in the report's schedule list, not the schedule itself; an event
    // without one ends after its commands.
    if (event.Schedule) AddSchedule(out, report, report.Schedules[*event.Schedule]);
  }
  if (report.Daemon) AddStatus(out, report, *report.Daemon);
  if (report.History) AddHistory(out, report.HistoryPath, *report.History);
  return out;
}

std::string LastRunFileText(const TCheckReport& report) {
  const std::string name = "the last-run file \"" + report.LastRunName + "\"";
  switch (report.LastRunFile.Kind) {
    case TLastRunCopyState::Missing: return name + " does not exist (the daemon creates it): every time event is taken as never run";
    case TLastRunCopyState::Unusable:
      return name + " cannot be used: " + CodeText(report.LastRunFile.Error) +
             "; the daemon would keep no last runs in it, and none is shown";
    default: return "";
  }
}

std::string CodeText(os2::APIRET code) {
  // A code without a known meaning comes back as null and reads "error (error 5)" for code 5, so
  // the number is kept either way.
  const char* meaning = os2::ErrorMeaning(code);
  return std::string(meaning != nullptr ? meaning : "error") + " (error " + std::to_string(code) + ")";
}

// Meant for a file whose ReadError is set, the case for which TextReport writes no verdict.
std::string CannotReadText(const TCheckedFile& file) {
  return "the events file \"" + file.Name + "\" " + file.ReadWhy + ": " + CodeText(file.ReadError);
}
