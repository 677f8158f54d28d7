// The order of one run: settings, clock, file, warnings, explanations, schedule, status.

#include "status/check.h"

#include <chrono>

#include "base/environment.h"
#include "base/settings.h"
#include "status/explain.h"
#include "status/local_time.h"

namespace {

// Turns one set of options into a finished report, and that report into an exit code. RunCheck
// first writes the process-wide settings, the environment before the options so that an option
// wins, and then fixes the start. The file is read next, because the warnings, explanations and
// schedules are all drawn from what was read. A file that does not load still gives a report, only
// without events, schedules or timeline. ExitCodeOf looks at nothing but the report.
void ApplySettings(const TCheckOptions& options) {
  ReadEnvironment();
  if (options.LastRunFile) SaveEvents = *options.LastRunFile;
  if (options.Treshold) Treshold = *options.Treshold;
  Config = options.EventsFile;
  // Every line of the daemon's code goes to the listeners only.
  ScreenOut = CharSetOf("");
  LogOut = CharSetOf("");
}

// Pairs each event with its source by index, which needs Sources to hold one entry per event in
// the same order. The schedule link stays empty here; RunCheck sets it once the schedules exist.
std::vector<TEventReport> Explain(const TCheckedFile& file) {
  std::vector<TEventReport> reports;
  if (!file.Loaded()) return reports;
  for (std::size_t i = 0; i < file.Events->Count(); ++i) {
    const TEvent& event = *file.Events->At(i);
    const TEventSource& source = file.Sources[i];
    reports.push_back({event.Name, event.Comment, source.Header.Number, event.Group, event.GetPriority(),
                       source.TypeWord, TriggerText(event, source), CommandLines(source), std::nullopt});
  }
  return reports;
}

}  // namespace

std::optional<TCheckReport> RunCheck(const TCheckOptions& options, std::string* error) {
  ApplySettings(options);

  os2::MOMENT start = 0;
  if (options.At) {
    const std::optional<os2::MOMENT> moment = MomentOf(*options.At);
    if (!moment) {
      *error = "the local clock skips " + DateTimeText(*options.At) + " (summer time begins)";
      return std::nullopt;
    }
    start = *moment;
  } else {
    start = os2::CurrentMoment();
    // Goes back to the whole minute: 125 % 60 is 5, so 125 becomes 120.
    start -= start % 60;
  }

  TCheckReport report;
  report.Options = options;
  os2::LocalDateTimeAt(start, &report.StartedAt);
  // TIME and EVERY take their first run from the clock when they are built.
  report.File = CheckEventsFile(options.EventsFile, report.StartedAt, SaveEvents);

  report.Warnings = FindWarnings(report.File);
  report.Events = Explain(report.File);
  if (report.File.Loaded()) {
    report.Schedules = PlaySchedule(*report.File.Events, report.File.Sources, *report.File.Clock,
                                    *report.File.LastRuns, start, options.Next);
    // Index is the event's place in the file. If only the second event has a schedule,
    // Schedules[0].Index is 1 and Events[1].Schedule becomes 0.
    for (std::size_t i = 0; i < report.Schedules.size(); ++i) report.Events[report.Schedules[i].Index].Schedule = i;
  }
  report.LastRunName = SaveEvents;
  // LastRuns is made even when the file cannot be read, so this needs no test for null.
  report.LastRunFile = report.File.LastRuns->Found();
  if (options.Status) {
    report.Daemon = QueryDaemonStatus();
    if (report.Daemon->Running) report.DaemonLife = QueryDaemonLife(*report.Daemon);
    if (options.ExpectDaemon && report.Daemon->Running) {
      report.DaemonAnswers = DaemonAnswers(*report.Daemon, *report.DaemonLife, kAnswerWithinMs);
    }
    if (options.History) {
      report.HistoryPath = *options.History;
    } else if (const char* history = TarvonelVariable("TARVONEL_HISTORY")) {
      report.HistoryPath = history;
    }
    if (!report.HistoryPath.empty()) {
      report.History = ReadHistorySummary(report.HistoryPath, std::chrono::system_clock::now());
    }
    if (report.File.Loaded()) report.Timeline = BuildTimeline(options.EventsFile, SaveEvents, start, kTimelineDays);
  }
  return report;
}

int ExitCodeOf(const TCheckReport& report) {
  if (report.Options.ExpectDaemon) {
    // Without the status option Daemon is empty, which counts as no daemon.
    if (!report.Daemon || !report.Daemon->Running) return kExitNoDaemon;
    // An empty optional does not equal false, so a daemon that was not asked for an answer counts
    // as running.
    return report.DaemonAnswers == false ? kExitDaemonSilent : kExitDaemonRuns;
  }
  // Tested before Loaded, because an unreadable file is not loaded either and would pass for a
  // syntax error.
  if (report.File.ReadError != os2::NO_ERROR) return kExitCannotRead;
  if (!report.File.Loaded()) return kExitSyntaxError;
  if (report.Options.Strict && !report.Warnings.empty()) return kExitWarnings;
  return kExitLoaded;
}
