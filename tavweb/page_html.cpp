// One function per section; every text from the events file, the history or the log goes
// through Html.

#include "tavweb/page_html.h"

#include <algorithm>

#include "status/local_time.h"
#include "tavweb/html.h"
#include "tavweb/run_time.h"
#include "tavweb/timeline_html.h"

namespace {

// Builds the status page as one string from a TPageData that was filled beforehand. PageHtml
// writes the frame and calls one function per section; each returns finished markup, which Section
// wraps in an element with an id. The functions only read the data and share no other state, so
// their order matters only for the layout. Events of the file are matched to their history by
// exact name, and an event without history gets a null pointer that the events table must check.
const TEventHistory* HistoryOf(const TCheckReport& report, const std::string& name) {
  if (!report.History) return nullptr;
  for (const TEventHistory& event : report.History->Events) {
    if (event.Event == name) return &event;
  }
  return nullptr;
}

std::string DaemonSection(const TPageData& data) {
  const TCheckReport& report = data.Report;
  std::string out = "<h2>Daemon</h2><dl>";
  // Term and value go in as markup, unescaped, so that a value can carry a span; the caller must
  // pass outside text through Html first. A non-empty id lands on the dd: "state" gives <dd
  // id="state">.
  const auto item = [&out](const std::string& term, const std::string& value, const char* id = "") {
    out += "<dt>" + term + "</dt><dd" + (*id != '\0' ? std::string(" id=\"") + id + "\"" : std::string()) + ">" +
           value + "</dd>";
  };
  if (report.Daemon) {
    const TDaemonStatus& daemon = *report.Daemon;
    item("Namespace", daemon.Namespace.empty() ? "(default)" : Html(daemon.Namespace));
    // The error is tested before Running, so a failed look at the daemon is shown as such and not
    // as "not running".
    if (daemon.Error != os2::NO_ERROR) {
      item("State", "<span class=\"bad\">cannot be looked at: " + Html(CodeText(daemon.Error)) + "</span>", "state");
    } else if (daemon.Running) {
      item("State", "<span class=\"good\">running</span>, process " + std::to_string(daemon.Pid), "state");
      if (report.DaemonLife) {
        // A life record may come without a start time; the stage is shown all the same.
        if (report.DaemonLife->Since) {
          os2::DATETIME since{};
          os2::LocalDateTimeAt(*report.DaemonLife->Since, &since);
          item("Since", DateTimeText(since));
        }
        item("Stage", Html(report.DaemonLife->Stage), "stage");
      }
    } else {
      item("State", "<span class=\"bad\">not running</span>", "state");
    }
  }
  std::string file = Html(report.File.Name);
  // One outcome is shown, in this order: the file could not be read, a line of it was refused, or
  // it loaded and its events are counted. The warnings are counted only in the last case, but the
  // list further down shows them in every case.
  if (report.File.ReadError != os2::NO_ERROR) {
    file += " <span class=\"bad\">" + Html(CannotReadText(report.File)) + "</span>";
  } else if (report.File.Error) {
    file += " <span class=\"bad\">line " + std::to_string(report.File.Error->Line) + ": " + Html(report.File.Error->Utf8) +
            "</span>";
  } else {
    file += ", " + std::to_string(report.Events.size()) + " events";
    if (!report.Warnings.empty()) file += ", " + std::to_string(report.Warnings.size()) + " warnings";
  }
  item("Events file", file);
  const std::string lastRun = LastRunFileText(report);
  item("Last-run file", Html(report.LastRunName) + (lastRun.empty() ? "" : " <span class=\"bad\">" + Html(lastRun) + "</span>"));
  item("History", report.HistoryPath.empty() ? "none (--history or TARVONEL_HISTORY)" : Html(report.HistoryPath));
  out += "</dl>";
  if (!report.Warnings.empty()) {
    out += "<ul class=\"warnings\">";
    for (const TWarning& warning : report.Warnings) {
      out += "<li>line " + std::to_string(warning.Line) + ": " + Html(warning.Text) + "</li>";
    }
    out += "</ul>";
  }
  return out;
}

std::string RunningSection(const TPageData& data) {
  std::string out = "<h2>Running now</h2>";
  // Without a daemon status and with no running events the text is the same, "Nothing."; the
  // daemon section tells the two apart.
  if (!data.Report.Daemon || data.Report.Daemon->RunningEvents.empty()) return out + "<p class=\"none\">Nothing.</p>";
  out += "<ul>";
  for (const TRunningEvent& event : data.Report.Daemon->RunningEvents) {
    out += "<li data-event=\"" + Html(event.Name) + "\">" + Html(event.Name) + " (process " + std::to_string(event.Pid) +
           ")</li>";
  }
  return out + "</ul>";
}

std::string EventsSection(const TPageData& data) {
  const TCheckReport& report = data.Report;
  std::string out =
      "<h2>Events</h2><div class=\"scroll\"><table class=\"events\"><thead><tr><th>Event</th><th>Group</th>"
      "<th>When</th><th>Last run</th><th>Outcome</th><th>Duration</th><th>Last success</th><th>Next</th></tr></thead><tbody>";
  // Each row must fill the eight columns of the head: three cells for the event, four from its
  // history or their substitutes, and one for the next start.
  for (const TEventReport& event : report.Events) {
    const TEventHistory* history = HistoryOf(report, event.Name);
    const bool failed = history != nullptr && history->LastFailed;
    out += "<tr class=\"event" + std::string(failed ? " failed" : "") + "\" data-event=\"" + Html(event.Name) + "\">";
    // Two encodings for two layers: UrlQueryValue makes the name one query value, so that "a&b"
    // becomes "a%26b" and does not start a second parameter, and Html covers the attribute. The
    // visible name needs Html alone.
    out += "<td><a href=\"/?event=" + Html(UrlQueryValue(event.Name)) + "\">" + Html(event.Name) + "</a>";
    if (!event.Comment.empty()) out += "<div class=\"comment\">" + Html(event.Comment) + "</div>";
    out += "</td><td>" + std::to_string(event.Group) + "</td><td>" + Html(event.Trigger);
    if (!event.Commands.empty()) {
      out += "<details><summary>commands</summary><pre>";
      for (const std::string& command : event.Commands) out += Html(command) + "\n";
      out += "</pre></details>";
    }
    out += "</td>";
    if (history != nullptr) {
      out += "<td>" + Html(LocalRunTime(history->LastStarted)) + "</td><td class=\"outcome\">" +
             (failed ? "<span class=\"bad\">failed</span>" : "<span class=\"good\">ok</span>") + "</td><td>" +
             DurationText(history->LastDurationMs) + "</td><td>" +
             (history->LastSuccess.empty() ? "never" : Html(LocalRunTime(history->LastSuccess))) + "</td>";
    } else {
      // Without history only the last run can still be known, from the schedule's record. A
      // LastRun of -1 or a FirstCheck record counts as no run and shows a dash, as do the three
      // other cells.
      std::string lastRun = "";
      if (event.Schedule) {
        const TEventSchedule& schedule = report.Schedules[*event.Schedule];
        if (schedule.LastRun != -1 && schedule.Record != TRecordKind::FirstCheck) lastRun = MinuteText(schedule.LastRun);
      }
      out += "<td>" + (lastRun.empty() ? std::string("—") : lastRun) + "</td><td class=\"outcome\">—</td><td>—</td><td>—</td>";
    }
    std::string next = "—";
    if (event.Schedule) {
      // Runs also holds skipped runs in the order they happen, so the first entry need not be a
      // start. For Skipped, OnTime the time of the second is shown; with no start at all the dash
      // stays. The time is At, when the run starts, not the minute it was due.
      for (const TScheduledRun& run : report.Schedules[*event.Schedule].Runs) {
        if (run.Kind != TRunKind::Skipped) {
          next = DateTimeText(run.At);
          break;
        }
      }
    }
    out += "<td>" + next + "</td></tr>";
  }
  out += "</tbody></table></div>";
  if (report.Events.empty()) out += "<p class=\"none\">No events.</p>";
  return out;
}

std::string HistorySection(const TPageData& data) {
  std::string out = "<h2>Latest runs</h2>";
  if (!data.Recent) return out + "<p class=\"none\">No history: start the daemon with TARVONEL_HISTORY, and give tavweb the same file.</p>";
  out += "<form method=\"get\" action=\"/\"><label>Event <select name=\"event\"><option value=\"\">all</option>";
  std::vector<std::string> names;
  // The choices are the union of the events in the file, those in the history (which may have left
  // the file since) and the current filter, so that a filter known to neither still shows as
  // selected.
  for (const TEventReport& event : data.Report.Events) names.push_back(event.Name);
  if (data.Report.History) {
    for (const TEventHistory& event : data.Report.History->Events) names.push_back(event.Event);
  }
  if (!data.Filter.empty()) names.push_back(data.Filter);
  std::sort(names.begin(), names.end());
  // unique drops only neighbouring duplicates and so needs the sort: b, a, b becomes a, b, b and
  // then a, b.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    // An empty filter marks no name here, and the browser falls back to the first option, "all".
    out += "<option value=\"" + Html(name) + "\"" + (name == data.Filter ? " selected" : "") + ">" + Html(name) + "</option>";
  }
  out += "</select></label> <button type=\"submit\">Show</button></form>";
  // The form is already in the output at this point, so another event can be chosen even when the
  // history has an error or no runs.
  if (!data.Recent->Error.empty()) return out + "<p class=\"bad\">" + Html(data.Recent->Error) + "</p>";
  if (data.Recent->Runs.empty()) return out + "<p class=\"none\">No runs.</p>";
  out += "<div class=\"scroll\"><table class=\"runs\"><thead><tr><th>Started</th><th>Event</th><th>Group</th><th>Trigger</th>"
         "<th>Duration</th><th>Outcome</th></tr></thead><tbody>";
  for (const TRecentRun& run : data.Recent->Runs) {
    out += "<tr class=\"run" + std::string(run.Failed ? " failed" : "") + "\" data-event=\"" + Html(run.Event) +
           "\" data-outcome=\"" + (run.Failed ? "failed" : "ok") + "\"><td>" + Html(LocalRunTime(run.Started)) + "</td><td>" +
           Html(run.Event) + "</td><td>" + std::to_string(run.Group) + "</td><td>" + Html(run.Trigger) + "</td><td>" +
           DurationText(run.DurationMs) + "</td><td class=\"outcome\">" +
           (run.Failed ? "<span class=\"bad\">failed</span>" : "<span class=\"good\">ok</span>") + "</td></tr>";
  }
  return out + "</tbody></table></div>";
}

std::string LogSection(const TPageData& data) {
  std::string out = "<h2>Log</h2>";
  if (data.LogPath.empty()) return out + "<p class=\"none\">No log file given (--log).</p>";
  out += "<p class=\"path\">" + Html(data.LogPath) + "</p>";
  // The path above is shown in both cases; an error takes the place of the lines.
  if (!data.Log.Error.empty()) return out + "<p class=\"bad\">" + Html(data.Log.Error) + "</p>";
  out += "<pre class=\"log\">";
  for (const std::string& line : data.Log.Lines) out += Html(line) + "\n";
  return out + "</pre>";
}

// The id and the content are inserted as they are: the id must be a plain literal and the content
// finished markup.
std::string Section(const char* id, const std::string& content) {
  return std::string("<section id=\"") + id + "\">" + content + "</section>\n";
}

}  // namespace

// Percent-encodes byte by byte, leaving only ASCII letters, digits and - _ . ~ as they are, so a
// letter of several UTF-8 bytes becomes several %XX groups. The byte has to be unsigned: 0x8F
// gives the indexes 8 and 15, thus "%8F", while a negative char would index outside kHex.
std::string UrlQueryValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The filter comes from the request, so it is escaped here too before it goes into the body's
// attribute.
std::string PageHtml(const TPageData& data) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Tarvonel status</title><link rel=\"stylesheet\" href=\"/style.css\"></head>\n"
      "<body data-filter=\"" + Html(data.Filter) + "\" data-refreshes=\"0\">\n"
      "<header><h1>Tarvonel</h1><p>as of <time id=\"generated\">" + Html(data.GeneratedAt) + "</time></p></header>\n<main>\n";
  out += Section("daemon", DaemonSection(data));
  std::string timelines = "<h2>Next 24 hours</h2><div id=\"timeline-day\">";
  // The same timeline is drawn twice with a different span in minutes, here 1440 for one day.
  // Without a timeline both divs are still written, only empty, so their ids are on the page
  // either way.
  if (data.Report.Timeline) timelines += TimelineHtml(data.Report, *data.Report.Timeline, 24 * 60);
  timelines += "</div><h2>Next 7 days</h2><div id=\"timeline-week\">";
  if (data.Report.Timeline) timelines += TimelineHtml(data.Report, *data.Report.Timeline, kTimelineDays * 24 * 60);
  timelines += "</div><p class=\"legend\"><span class=\"key run\"></span> start <span class=\"key window\"></span> "
               "how late it may start <span class=\"key skipped\"></span> skipped</p>";
  out += Section("timeline", timelines);
  out += Section("running", RunningSection(data));
  out += Section("events", EventsSection(data));
  out += Section("history", HistorySection(data));
  out += Section("log", LogSection(data));
  out += "</main>\n<script src=\"/refresh.js\"></script>\n</body></html>\n";
  return out;
}
