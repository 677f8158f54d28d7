// The report as one JSON object, for scripts and monitoring. Times are local, as
// "YYYY-MM-DDTHH:MM"; texts of the daemon's catalogue are given in UTF-8.

#include <algorithm>

#include "status/check.h"
#include "status/json_writer.h"
#include "status/local_time.h"

namespace {

// Turns a finished check report into JSON by walking it once and passing a single TJsonWriter from
// function to function. JsonReport opens the outer object and WriteJsonReport fills it, calling on
// the helpers for events, daemon, history and timeline. The writer adds commas and escapes by
// itself, but each helper has to close what it opens, and each key must be followed by exactly one
// value. Schedules and timeline entries refer to events by their index in report.Events, so names
// are looked up there. Parts the report does not hold are left out, while a missing single value
// is mostly written as null.
os2::DATETIME LocalAt(os2::MOMENT moment) {
  os2::DATETIME local{};
  os2::LocalDateTimeAt(moment, &local);
  return local;
}

// An empty text is no value.
void TextOrNull(TJsonWriter& json, const std::string& text) {
  if (text.empty()) json.Null();
  else json.String(text);
}

// -1 stands for "no such minute"; any other number is written as a local date and time.
void MinuteOrNull(TJsonWriter& json, std::int32_t minutes) {
  if (minutes == -1) json.Null();
  else json.String(MinuteText(minutes, 'T'));
}

// A first check's record is no run.
void LastRunOrNull(TJsonWriter& json, const TEventSchedule& schedule) {
  // A record that may be either a run or a first check is still given as the last run; "record"
  // and "first_checks" tell that it is uncertain.
  MinuteOrNull(json, schedule.Record == TRecordKind::FirstCheck ? -1 : schedule.LastRun);
}

// WriteSchedule writes null for a record of kind None before it gets here, so "none" is just the
// fallback.
const char* RecordKindName(TRecordKind kind) {
  switch (kind) {
    case TRecordKind::None: break;
    case TRecordKind::Run: return "run";
    case TRecordKind::FirstCheck: return "first_check";
    case TRecordKind::RunOrFirstCheck: return "run_or_first_check";
  }
  return "none";
}

// Writes keys into the event object that WriteEvent has open, and does not close that object.
void WriteSchedule(TJsonWriter& json, const TCheckReport& report, const TEventSchedule& schedule) {
  json.Key("last_run");
  LastRunOrNull(json, schedule);
  json.Key("next").BeginArray();
  for (const TScheduledRun& run : schedule.Runs) {
    // Skipped runs have no start, so they are kept out here and listed under "skipped" by the
    // minute they were due.
    if (run.Kind != TRunKind::Skipped) json.String(DateTimeText(run.At, 'T'));
  }
  json.EndArray();
  // The due time of the missed run that a start makes up for.
  json.Key("catch_up");
  // The first catch-up run in the list is the one given; without one the value is null.
  const auto catchUp = std::find_if(schedule.Runs.begin(), schedule.Runs.end(),
                                    [](const TScheduledRun& run) { return run.Kind == TRunKind::CatchUp; });
  if (catchUp != schedule.Runs.end()) json.String(MinuteText(catchUp->Due, 'T'));
  else json.Null();
  json.Key("skipped").BeginArray();
  for (const TScheduledRun& run : schedule.Runs) {
    if (run.Kind == TRunKind::Skipped) json.String(MinuteText(run.Due, 'T'));
  }
  json.EndArray();
  // Taken from the schedule's own counter, not from the length of the "skipped" list.
  json.Key("skipped_total").Number(static_cast<std::int64_t>(schedule.Skips));
  json.Key("not_made_up");
  // Without a missed run there is no first or last to name, so the whole value is null instead of
  // an object with a count of 0.
  if (schedule.Missed == 0) {
    json.Null();
  } else {
    json.BeginObject().Key("count").Number(static_cast<std::int64_t>(schedule.Missed));
    json.Key("first").String(MinuteText(schedule.FirstMissed, 'T'));
    json.Key("last").String(MinuteText(schedule.LastMissed, 'T')).EndObject();
  }
  json.Key("record");
  // Gives the stored minute together with its kind, so a script can still see the time of a first
  // check, which "last_run" shows as null.
  if (schedule.Record == TRecordKind::None) {
    json.Null();
  } else {
    json.BeginObject().Key("at").String(MinuteText(schedule.LastRun, 'T'));
    json.Key("kind").String(RecordKindName(schedule.Record)).EndObject();
  }
  // Each start as "next" has it, with how it comes about.
  json.Key("starts").BeginArray();
  for (const TScheduledRun& run : schedule.Runs) {
    // The same filter as for "next", so entry i of "starts" describes entry i of "next". Change
    // both together.
    if (run.Kind == TRunKind::Skipped) continue;
    json.BeginObject().Key("at").String(DateTimeText(run.At, 'T')).Key("kind").String(RunKindName(run.Kind));
    json.Key("by");
    // By is used as an event index for a ByRun start only; for other kinds "by" is null and the
    // index is not read.
    if (run.Kind == TRunKind::ByRun) json.String(report.Events[run.By].Name);
    else json.Null();
    json.EndObject();
  }
  json.EndArray();
  json.Key("run_by").BeginArray();
  // These are indexes into report.Events, written as names.
  for (const std::size_t index : schedule.RunBy) json.String(report.Events[index].Name);
  json.EndArray();
  json.Key("refused").Bool(schedule.Refused);
}

void WriteEvent(TJsonWriter& json, const TCheckReport& report, const TEventReport& event) {
  json.BeginObject();
  json.Key("name").String(event.Name);
  json.Key("line").Number(event.Line);
  json.Key("comment");
  TextOrNull(json, event.Comment);
  json.Key("group").Number(event.Group);
  json.Key("priority").Number(event.Priority);
  json.Key("type").String(event.Type);
  json.Key("trigger").String(event.Trigger);
  json.Key("commands").BeginArray();
  for (const std::string& command : event.Commands) json.String(command);
  json.EndArray();
  // Schedule is an optional index into report.Schedules. An event without one still gets
  // "last_run" and "next", so a script can read these two from each event; the other schedule keys
  // are absent.
  if (event.Schedule) {
    WriteSchedule(json, report, report.Schedules[*event.Schedule]);
  } else {
    json.Key("last_run").Null();
    json.Key("next").BeginArray().EndArray();
  }
  json.EndObject();
}

void WriteDaemon(TJsonWriter& json, const TCheckReport& report, const TDaemonStatus& status) {
  json.Key("daemon").BeginObject();
  json.Key("namespace");
  TextOrNull(json, status.Namespace);
  json.Key("error");
  // null means the namespace could be looked at; otherwise the code is given as text.
  if (status.Error == os2::NO_ERROR) json.Null();
  else json.String(CodeText(status.Error));
  json.Key("running").Bool(status.Running);
  json.Key("pid");
  // Pid is 0 while no daemon was found, which must not pass for a process id.
  if (status.Running) json.Number(status.Pid);
  else json.Null();
  json.Key("running_events").BeginArray();
  for (const TRunningEvent& event : status.RunningEvents) {
    json.BeginObject().Key("name").String(event.Name).Key("pid").Number(event.Pid).EndObject();
  }
  json.EndArray();
  json.Key("semaphores").BeginArray();
  for (const TNamedSemaphore& semaphore : status.Semaphores) {
    json.BeginObject().Key("name").String(semaphore.Name).Key("posts").Number(semaphore.Posts).EndObject();
  }
  json.EndArray();
  json.Key("last_runs").BeginObject();
  // Goes from schedule to event through Index, the reverse of event.Schedule, so events without a
  // schedule do not appear in this map.
  for (const TEventSchedule& schedule : report.Schedules) {
    json.Key(report.Events[schedule.Index].Name);
    LastRunOrNull(json, schedule);
  }
  json.EndObject();
  // The records that a first check stored (those that a run may have written as well
  // are in both).
  json.Key("first_checks").BeginObject();
  for (const TEventSchedule& schedule : report.Schedules) {
    if (schedule.Record != TRecordKind::FirstCheck && schedule.Record != TRecordKind::RunOrFirstCheck) continue;
    json.Key(report.Events[schedule.Index].Name).String(MinuteText(schedule.LastRun, 'T'));
  }
  json.EndObject();
  // Without DaemonLife both "since" and "stage" are null. With it the stage is given, but "since"
  // can still be null when the start of the process is not known.
  const std::optional<TDaemonLife>& life = report.DaemonLife;
  json.Key("since");
  if (life && life->Since) json.String(DateTimeText(LocalAt(*life->Since), 'T'));
  else json.Null();
  json.Key("stage");
  if (life) json.String(life->Stage);
  else json.Null();
  json.EndObject();
}

// Shared by the hour and day marks, which differ only in key and list.
void WriteTicks(TJsonWriter& json, const char* key, const std::vector<TTimelineTick>& ticks) {
  json.Key(key).BeginArray();
  for (const TTimelineTick& tick : ticks) {
    json.BeginObject().Key("minute").Number(tick.Minute).Key("label").String(tick.Label).EndObject();
  }
  json.EndArray();
}

// Each start and skip of the next days, placed in real minutes from "from".
void WriteTimeline(TJsonWriter& json, const TCheckReport& report, const TTimeline& timeline) {
  json.Key("timeline").BeginObject();
  // The zero point of each "minute" in the timeline; it is a moment, so it has to be turned into
  // local time first.
  json.Key("from").String(DateTimeText(LocalAt(timeline.Start), 'T'));
  json.Key("minutes").Number(timeline.Minutes);
  WriteTicks(json, "hours", timeline.Hours);
  WriteTicks(json, "days", timeline.Days);
  json.Key("events").BeginArray();
  for (const TTimelineEvent& event : timeline.Events) {
    // The name and group come from report.Events, as a timeline event carries only the index.
    json.BeginObject().Key("name").String(report.Events[event.Index].Name);
    json.Key("group").Number(report.Events[event.Index].Group);
    json.Key("lateness").Number(event.Lateness).Key("never").Bool(event.Never);
    json.Key("runs").BeginArray();
    for (const TTimelineRun& run : event.Runs) {
      // Each run has its place twice, as clock time to show and as minutes from "from" to draw.
      // Start and due time are kept apart because a run can start after it was due, as a catch-up
      // does.
      json.BeginObject().Key("at").String(DateTimeText(run.At, 'T')).Key("minute").Number(run.Minute);
      json.Key("due").String(MinuteText(run.Due, 'T')).Key("due_minute").Number(run.DueMinute);
      json.Key("kind").String(RunKindName(run.Kind)).EndObject();
    }
    json.EndArray().EndObject();
  }
  json.EndArray().EndObject();
}

void WriteHistory(TJsonWriter& json, const std::string& path, const THistorySummary& history) {
  json.Key("history").BeginObject();
  json.Key("path").String(path);
  json.Key("error");
  // An error does not end the section: "events" is written in any case, empty if the summary has
  // none.
  TextOrNull(json, history.Error);
  json.Key("events").BeginObject();
  for (const TEventHistory& event : history.Events) {
    // Keyed by the name the history itself holds, without a lookup in report.Events.
    json.Key(event.Event).BeginObject();
    json.Key("last_run").String(event.LastStarted);
    json.Key("failed").Bool(event.LastFailed);
    json.Key("duration_ms").Number(event.LastDurationMs);
    json.Key("last_success");
    // Empty when no success is on record, which becomes null; "last_run" is written as it stands.
    TextOrNull(json, event.LastSuccess);
    json.Key("failures_24h").Number(event.FailuresLastDay);
    json.EndObject();
  }
  json.EndObject();
  json.EndObject();
}

}  // namespace

// The report as a complete text of its own, ended by a newline.
std::string JsonReport(const TCheckReport& report) {
  TJsonWriter json;
  json.BeginObject();
  WriteJsonReport(json, report);
  json.EndObject();
  return json.Text() + "\n";
}

// Writes only keys, into an object the caller has opened and will close, so a caller can put
// further keys beside them.
void WriteJsonReport(TJsonWriter& json, const TCheckReport& report) {
  const TCheckedFile& file = report.File;
  json.Key("file").String(file.Name);
  json.Key("ok").Bool(file.Loaded());
  json.Key("error");
  // A file that could not be read comes first and has no line to point at, so "line" is null. A
  // fault found in the text carries its line number. Both have the same shape, and null means
  // neither occurred.
  if (file.ReadError != os2::NO_ERROR) {
    json.BeginObject().Key("line").Null().Key("text").String(CannotReadText(file)).EndObject();
  } else if (file.Error) {
    json.BeginObject().Key("line").Number(file.Error->Line).Key("text").String(file.Error->Utf8).EndObject();
  } else {
    json.Null();
  }
  json.Key("warnings").BeginArray();
  for (const TWarning& warning : report.Warnings) {
    json.BeginObject().Key("line").Number(warning.Line).Key("text").String(warning.Text).EndObject();
  }
  json.EndArray();
  json.Key("started_at").String(DateTimeText(report.StartedAt, 'T'));
  // When no such file is involved the key is missing altogether, not null.
  if (report.LastRunFile.Kind != TLastRunCopyState::None) {
    json.Key("last_run_file").BeginObject().Key("name").String(report.LastRunName);
    json.Key("state").String(report.LastRunFile.Kind == TLastRunCopyState::Read      ? "read"
                             : report.LastRunFile.Kind == TLastRunCopyState::Missing ? "missing"
                                                                                    : "unusable");
    json.Key("error");
    // Only an unusable file needs an explanation; "missing" already says it all.
    if (report.LastRunFile.Kind == TLastRunCopyState::Unusable) json.String(LastRunFileText(report));
    else json.Null();
    json.EndObject();
  }
  json.Key("events").BeginArray();
  for (const TEventReport& event : report.Events) WriteEvent(json, report, event);
  json.EndArray();
  // The last three sections appear only if the report holds them, so a script has to test for the
  // key.
  if (report.Daemon) WriteDaemon(json, report, *report.Daemon);
  if (report.History) WriteHistory(json, report.HistoryPath, *report.History);
  if (report.Timeline) WriteTimeline(json, report, *report.Timeline);
}
