// The counts of runs, and their text in the exposition format.

#include "events/run_metrics.h"

#include "events/metrics_text.h"
#include "platform/os2.h"

// Keeps one set of counts per pair of event name and group, and renders them all as text. The
// setters and the two run callbacks write under Guard and set Changed. TakeTextIfChanged clears
// that flag and renders under one hold of the same lock, so an update lands either in the text it
// returns or in the next one. Text renders without touching the flag.
TRunMetrics::TRunMetrics(double startTime) : StartTime(startTime) {}

void TRunMetrics::Know(const std::string& event, unsigned group) {
  TLock hold(Guard);
  // try_emplace leaves an entry that is already there as it is, so knowing an event again keeps
  // its counts.
  Events.try_emplace(TKey{event, group});
  Changed = true;
}

void TRunMetrics::SetWatchdogReports(std::uint64_t count) {
  TLock hold(Guard);
  if (count == WatchdogReports) return;
  WatchdogReports = count;
  Changed = true;
}

void TRunMetrics::SetOverdue(const std::string& event, unsigned group, std::uint64_t count) {
  TLock hold(Guard);
  // The lookup creates a missing entry with an empty Overdue. Empty differs from 0, so a first
  // count of 0 is a change and makes the sample appear.
  std::optional<std::uint64_t>& overdue = Events[TKey{event, group}].Overdue;
  if (overdue == count) return;
  overdue = count;
  Changed = true;
}

void TRunMetrics::SetNextRun(const std::string& event, unsigned group, double when) {
  TLock hold(Guard);
  std::optional<double>& nextRun = Events[TKey{event, group}].NextRun;
  if (nextRun == when) return;
  nextRun = when;
  Changed = true;
}

void TRunMetrics::RunStarted(const TEvent& event, const TRunStart&) {
  TLock hold(Guard);
  ++Events[TKey{event.Name, event.Group}].Running;
  Changed = true;
}

void TRunMetrics::RunEnded(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                           std::chrono::system_clock::time_point) {
  using TSeconds = std::chrono::duration<double>;
  // Measured by the steady clock, so setting the wall clock during a run does not distort the
  // length, and read before the lock, so waiting for Guard does not add to it.
  const double length = TSeconds(std::chrono::steady_clock::now() - start.Steady).count();
  const double began = TSeconds(start.Started.time_since_epoch()).count();
  TLock hold(Guard);
  TCounts& counts = Events[TKey{event.Name, event.Group}];
  // Running is unsigned: an end without a counted start would otherwise wrap 0 to 4294967295.
  if (counts.Running > 0) --counts.Running;
  ++counts.Runs;
  if (outcome.Failed()) {
    ++counts.Failures;
  } else {
    // The beginning of the run, not its end. After a success begun at 5000 and a failure begun at
    // 6000, LastSuccess stays 5000 while LastRun is 6000.
    counts.LastSuccess = began;
  }
  counts.LastRun = began;
  counts.LastDuration = length < 0 ? 0 : length;
  Changed = true;
}

std::optional<std::string> TRunMetrics::TakeTextIfChanged() {
  TLock hold(Guard);
  if (!Changed) return std::nullopt;
  Changed = false;
  return TextLocked();
}

std::string TRunMetrics::Text() const {
  TLock hold(Guard);
  return TextLocked();
}

std::string TRunMetrics::TextLocked() const {
  TMetricsText text;
  text.Family("tarvonel_start_time_seconds", "gauge", "When the daemon started, in seconds since the epoch.");
  text.Sample("tarvonel_start_time_seconds", "", StartTime);
  text.Family("tarvonel_watchdog_reports_total", "counter",
              "Reports of the watchdog about a thread that has not reported itself alive.");
  text.Sample("tarvonel_watchdog_reports_total", "", static_cast<double>(WatchdogReports));

  // Built once per event and reused by all the columns below. Only the name needs escaping, as the
  // group is digits.
  std::map<TKey, std::string> labels;
  for (const auto& [key, counts] : Events) {
    labels[key] = "event=\"" + EscapeLabelValue(key.first) + "\",group=\"" + std::to_string(key.second) + "\"";
  }
  // One metric family per event. Value has no capture, so a plain function pointer holds it; an
  // empty result means that the event gets no sample in this family.
  struct TColumn {
    const char* Name;
    const char* Type;
    const char* Help;
    std::optional<double> (*Value)(const TCounts&);
  };
  static constexpr TColumn kColumns[] = {
      {"tarvonel_event_runs_total", "counter", "Runs of the event that ended.",
       [](const TCounts& c) -> std::optional<double> { return static_cast<double>(c.Runs); }},
      {"tarvonel_event_failures_total", "counter", "Runs of the event that failed.",
       [](const TCounts& c) -> std::optional<double> { return static_cast<double>(c.Failures); }},
      {"tarvonel_event_last_run_timestamp_seconds", "gauge",
       "When the last ended run of the event began, in seconds since the epoch.",
       [](const TCounts& c) { return c.LastRun; }},
      {"tarvonel_event_last_success_timestamp_seconds", "gauge",
       "When the last run of the event that succeeded began, in seconds since the epoch.",
       [](const TCounts& c) { return c.LastSuccess; }},
      {"tarvonel_event_last_duration_seconds", "gauge", "How long the last ended run of the event took.",
       [](const TCounts& c) { return c.LastDuration; }},
      {"tarvonel_event_running", "gauge", "Runs of the event in progress now.",
       [](const TCounts& c) -> std::optional<double> { return static_cast<double>(c.Running); }},
      {"tarvonel_time_event_next_run_timestamp_seconds", "gauge",
       "When the window of the time event's next run opens, in seconds since the epoch.",
       [](const TCounts& c) { return c.NextRun; }},
      {"tarvonel_time_event_overdue_total", "counter",
       "Windows of the time event that passed before it could run, each of them skipped.",
       [](const TCounts& c) -> std::optional<double> {
         // An event without an overdue count gets no line, which keeps it apart from a time event
         // that has skipped 0 windows.
         if (!c.Overdue) return std::nullopt;
         return static_cast<double>(*c.Overdue);
       }},
  };
  // Families are the outer loop because the format wants all samples of a family together under
  // its HELP and TYPE. Those two are written even when no event has a value.
  for (const TColumn& column : kColumns) {
    text.Family(column.Name, column.Type, column.Help);
    for (const auto& [key, counts] : Events) {
      if (const std::optional<double> value = column.Value(counts)) text.Sample(column.Name, labels[key], *value);
    }
  }
  return text.Text();
}
