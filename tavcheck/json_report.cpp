// The report as one JSON object, for scripts and monitoring. Times are local, as
// "YYYY-MM-DDTHH:MM"; texts of the daemon's catalogue are given in UTF-8.

#include <algorithm>

#include "tavcheck/check.h"
#include "tavcheck/json_writer.h"
#include "tavcheck/local_time.h"

namespace {

// Writes exactly one value, so the caller must have written the key. A minute count of -1 means
// there is no such run and becomes null.
void MinuteOrNull(TJsonWriter& json, std::int32_t minutes) {
  if (minutes == -1) json.Null();
  else json.String(MinuteText(minutes, 'T'));
}

// Adds its keys to the event object that WriteEvent has open and leaves that object open.
void WriteSchedule(TJsonWriter& json, const TEventSchedule& schedule) {
  json.Key("last_run");
  MinuteOrNull(json, schedule.LastRun);
  json.Key("next").BeginArray();
  // A catch-up run stays in this list, since it really starts; only the skipped ones are left for
  // their own array.
  for (const TScheduledRun& run : schedule.Runs) {
    // At is when the run starts; the catch-up and skipped entries below give Due, the time it was
    // meant for. A late start therefore shows one time here and an earlier one under catch_up.
    if (run.Kind != TRunKind::Skipped) json.String(DateTimeText(run.At, 'T'));
  }
  json.EndArray();
  // The due time of the missed run that a start makes up for.
  json.Key("catch_up");
  // Takes the first catch-up run in the list, or gives null when there is none.
  const auto catchUp = std::find_if(schedule.Runs.begin(), schedule.Runs.end(),
                                    [](const TScheduledRun& run) { return run.Kind == TRunKind::CatchUp; });
  if (catchUp != schedule.Runs.end()) json.String(MinuteText(catchUp->Due, 'T'));
  else json.Null();
  json.Key("skipped").BeginArray();
  for (const TScheduledRun& run : schedule.Runs) {
    if (run.Kind == TRunKind::Skipped) json.String(MinuteText(run.Due, 'T'));
  }
  json.EndArray();
  // Comes from the schedule's own counter, not from the length of the array above.
  json.Key("skipped_total").Number(static_cast<std::int64_t>(schedule.Skips));
  json.Key("not_made_up");
  // The first and last missed times are read only when something was missed; otherwise the whole
  // value is null rather than an object with a count of 0.
  if (schedule.Missed == 0) {
    json.Null();
  } else {
    json.BeginObject().Key("count").Number(static_cast<std::int64_t>(schedule.Missed));
    json.Key("first").String(MinuteText(schedule.FirstMissed, 'T'));
    json.Key("last").String(MinuteText(schedule.LastMissed, 'T')).EndObject();
  }
}

// Writes one element of the events array. The keys from name to commands are the same for each
// event; what follows depends on whether it has a schedule.
void WriteEvent(TJsonWriter& json, const TCheckReport& report, const TEventReport& event) {
  json.BeginObject();
  json.Key("name").String(event.Name);
  json.Key("line").Number(event.Line);
  json.Key("comment");
  if (event.Comment.empty()) json.Null();
  else json.String(event.Comment);
  json.Key("group").Number(event.Group);
  json.Key("priority").Number(event.Priority);
  json.Key("type").String(event.Type);
  json.Key("trigger").String(event.Trigger);
  json.Key("commands").BeginArray();
  for (const std::string& command : event.Commands) json.String(command);
  json.EndArray();
  if (event.Schedule) {
    // Schedule holds an index into report.Schedules, so the two lists must stay in step.
    WriteSchedule(json, report.Schedules[*event.Schedule]);
  } else {
    // Events without a schedule still get last_run and next, so a script can read these two from
    // any event. The keys on catch-up, skipped and missed runs are left out.
    json.Key("last_run").Null();
    json.Key("next").BeginArray().EndArray();
  }
  json.EndObject();
}

// Adds the daemon key to the root object. An empty namespace, a missing error and the pid of a
// daemon that is not running are given as null, so a pid of 0 is not mistaken for a process.
void WriteDaemon(TJsonWriter& json, const TCheckReport& report, const TDaemonStatus& status) {
  json.Key("daemon").BeginObject();
  json.Key("namespace");
  if (status.Namespace.empty()) json.Null();
  else json.String(status.Namespace);
  json.Key("error");
  if (status.Error == os2::NO_ERROR) json.Null();
  else json.String(CodeText(status.Error));
  json.Key("running").Bool(status.Running);
  json.Key("pid");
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
  // Index leads from a schedule back to its event, the reverse of the link used in WriteEvent; the
  // event's name becomes the key.
  for (const TEventSchedule& schedule : report.Schedules) {
    json.Key(report.Events[schedule.Index].Name);
    MinuteOrNull(json, schedule.LastRun);
  }
  json.EndObject();
  json.EndObject();
}

}  // namespace

std::string JsonReport(const TCheckReport& report) {
  const TCheckedFile& file = report.File;
  TJsonWriter json;
  json.BeginObject();
  json.Key("file").String(file.Name);
  json.Key("ok").Bool(file.Loaded());
  json.Key("error");
  // A read failure is looked at first and has no line, so line is null. A syntax error has a line
  // number, and its Utf8 text is used because Text is in the screen's encoding.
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
  // The key is left out altogether when there is no last-run file to speak of. A missing file is
  // told by its state alone, and error stays null; only an unusable one has a text there.
  if (report.LastRunFile.Kind != TLastRunCopyState::None) {
    json.Key("last_run_file").BeginObject().Key("name").String(report.LastRunName);
    json.Key("state").String(report.LastRunFile.Kind == TLastRunCopyState::Read      ? "read"
                             : report.LastRunFile.Kind == TLastRunCopyState::Missing ? "missing"
                                                                                    : "unusable");
    json.Key("error");
    if (report.LastRunFile.Kind == TLastRunCopyState::Unusable) json.String(LastRunFileText(report));
    else json.Null();
    json.EndObject();
  }
  json.Key("events").BeginArray();
  for (const TEventReport& event : report.Events) WriteEvent(json, report, event);
  json.EndArray();
  // Present only when the report holds a daemon status, so a script must allow for the key being
  // absent.
  if (report.Daemon) WriteDaemon(json, report, *report.Daemon);
  json.EndObject();
  // The text is taken after the root object is closed, as only then is it a whole document.
  return json.Text() + "\n";
}
