// tavcheck's members first, through the same writer.

#include "tavweb/status_json.h"

#include "status/json_writer.h"
#include "tavweb/run_time.h"

std::string StatusJson(const TPageData& data) {
  TJsonWriter json;
  json.BeginObject();
  // Writes its members into the object opened above, so they stand at the top level beside the
  // page's own.
  WriteJsonReport(json, data.Report);
  json.Key("generated_at").String(data.GeneratedAt);
  json.Key("filter");
  if (data.Filter.empty()) json.Null();
  else json.String(data.Filter);
  json.Key("recent_runs");
  // Null means there is no list of runs at all. A list that could not be read is an object with
  // its error set, and its runs array is still written.
  if (!data.Recent) {
    json.Null();
  } else {
    json.BeginObject().Key("error");
    if (data.Recent->Error.empty()) json.Null();
    else json.String(data.Recent->Error);
    json.Key("runs").BeginArray();
    for (const TRecentRun& run : data.Recent->Runs) {
      json.BeginObject().Key("event").String(run.Event).Key("group").Number(run.Group);
      json.Key("trigger").String(run.Trigger).Key("started").String(run.Started);
      // Times and durations go out both raw and as shown, so the script need not format them: 1500
      // in duration_ms comes with "1.5 s" in duration.
      json.Key("started_local").String(LocalRunTime(run.Started)).Key("ended").String(run.Ended);
      json.Key("failed").Bool(run.Failed).Key("duration_ms").Number(run.DurationMs);
      json.Key("duration").String(DurationText(run.DurationMs)).EndObject();
    }
    json.EndArray().EndObject();
  }
  // The history's times of each event in the server's local time, as the page shows them.
  json.Key("history_local");
  if (!data.Report.History) {
    json.Null();
  } else {
    json.BeginObject();
    for (const TEventHistory& event : data.Report.History->Events) {
      // The event's name is the key here, so a reader looks an event up directly instead of
      // searching a list.
      json.Key(event.Event).BeginObject().Key("last_run").String(LocalRunTime(event.LastStarted));
      json.Key("last_success");
      // An event that has not succeeded yet has an empty time. LocalRunTime would hand that back
      // as an empty string, so null is written instead.
      if (event.LastSuccess.empty()) json.Null();
      else json.String(LocalRunTime(event.LastSuccess));
      json.Key("duration").String(DurationText(event.LastDurationMs)).EndObject();
    }
    json.EndObject();
  }
  json.Key("log");
  if (data.LogPath.empty()) {
    json.Null();
  } else {
    json.BeginObject().Key("path").String(data.LogPath).Key("error");
    // As with the runs, a log that cannot be read still gives an object, with its path and the
    // reason.
    if (data.Log.Error.empty()) json.Null();
    else json.String(data.Log.Error);
    json.Key("lines").BeginArray();
    for (const std::string& line : data.Log.Lines) json.String(line);
    json.EndArray().EndObject();
  }
  json.EndObject();
  return json.Text() + "\n";
}
