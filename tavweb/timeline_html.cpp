// Each mark carries its event, local time, minute and kind as data attributes, and a title
// for the pointer.

#include "tavweb/timeline_html.h"

#include <algorithm>
#include <cstdio>

#include "events/calendar.h"
#include "status/local_time.h"
#include "tavweb/html.h"

namespace {

// Places an axis label: minute 870 of a week's 10080 gives 8.631%. The span must not be zero.
std::string Percent(std::int64_t minute, std::int64_t span) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f%%", 100.0 * static_cast<double>(minute) / static_cast<double>(span));
  return text;
}

// Marks closer than this to the one drawn before cannot be told apart at a screen's width:
// the week of an event every few minutes would draw thousands.
std::int64_t Resolution(std::int64_t span) { return std::max<std::int64_t>(1, span / 720); }

// Goes over the runs twice, first for the windows and then for the marks. Both passes compare a
// run with the one before, so they count on the runs being in order of time.
std::string Marks(const TTimelineEvent& event, const std::string& name, std::int64_t span) {
  const std::int64_t resolution = Resolution(span);
  std::string out;
  // The windows first, so that the marks lie on top; windows that nearly touch are one.
  std::int64_t windowFrom = -1;
  // -1 stands for no window yet. Real bounds are clamped to 0 or more, so the two cannot be
  // confused, and flush writes nothing for it.
  std::int64_t windowTo = -1;
  const auto flush = [&] {
    if (windowTo > windowFrom) {
      out += "<rect class=\"window\" x=\"" + std::to_string(windowFrom) + "\" y=\"2\" width=\"" +
             std::to_string(windowTo - windowFrom) + "\" height=\"16\"/>";
    }
  };
  for (const TTimelineRun& run : event.Runs) {
    if (run.Kind == TRunKind::Skipped || run.Minute > span) continue;
    // A run due before the start keeps the part of its window that is still ahead: due at minute
    // -10 with a lateness of 30, it is drawn from 0 to 20.
    const std::int64_t from = std::clamp<std::int64_t>(run.DueMinute, 0, span);
    const std::int64_t to = std::clamp<std::int64_t>(run.DueMinute + event.Lateness, 0, span);
    if (to <= from) continue;
    // The difference is negative when windows overlap, so those join too. In a week the resolution
    // is 14, so windows 0 to 30 and 40 to 70 become one from 0 to 70.
    if (windowTo >= 0 && from - windowTo < resolution) {
      windowTo = std::max(windowTo, to);
      continue;
    }
    flush();
    windowFrom = from;
    windowTo = to;
  }
  // The loop writes a window only when the next separate one comes, so the last is still pending
  // here.
  flush();
  // Far enough to the left that a first mark at minute 0 is never taken for too close.
  std::int64_t drawn = -span;
  for (const TTimelineRun& run : event.Runs) {
    const bool skipped = run.Kind == TRunKind::Skipped;
    // A skipped run may have been due before the timeline begins: due at 08:00 with a start of
    // 09:30 it is at minute -90, and is drawn at 0.
    const std::int64_t minute = skipped ? std::max<std::int64_t>(run.DueMinute, 0) : run.Minute;
    // The distance is taken from the last mark drawn, not the last run. Starts every 5 minutes
    // from 0 are drawn in a week at 0, 15 and 30. Skipped runs are exempt, and do not move that
    // point, so they neither vanish nor hide a start beside them.
    if (minute > span || (!skipped && minute - drawn < resolution)) continue;
    if (!skipped) drawn = minute;
    const std::string at = DateTimeText(run.At, 'T');
    const std::string due = MinuteText(run.Due, 'T');
    // The due time is added to a start only when the two differ in their minute, as for a run that
    // starts late.
    const std::string title = skipped ? "skips the run due " + MinuteText(run.Due) + " (more than " +
                                            std::to_string(event.Lateness) + " minutes late)"
                                      : "starts " + DateTimeText(run.At) + (run.Due != MinuteNumber(run.At)
                                                                                  ? " for " + MinuteText(run.Due)
                                                                                  : std::string());
    // The drawing is stretched to the row's width, which would stretch the line's thickness as
    // well; the non-scaling stroke prevents that.
    out += "<line class=\"mark " + std::string(RunKindName(run.Kind)) + "\" x1=\"" + std::to_string(minute) + "\" x2=\"" +
           std::to_string(minute) + "\" y1=\"0\" y2=\"20\" vector-effect=\"non-scaling-stroke\" data-event=\"" +
           Html(name) + "\" data-at=\"" + (skipped ? due : at) + "\" data-minute=\"" + std::to_string(minute) +
           "\" data-kind=\"" + RunKindName(run.Kind) + "\"><title>" + Html(name + ": " + title) + "</title></line>";
  }
  return out;
}

}  // namespace

// One unit of x is one minute, in the rows' drawings as in the data attributes. The timeline must
// belong to this report, because its events refer to the report's by index.
std::string TimelineHtml(const TCheckReport& report, const TTimeline& timeline, std::int64_t span) {
  os2::DATETIME from{};
  os2::LocalDateTimeAt(timeline.Start, &from);
  std::string out = "<div class=\"timeline\" data-span=\"" + std::to_string(span) + "\" data-from=\"" +
                    DateTimeText(from, 'T') + "\">";
  out += "<div class=\"tl-row tl-axis\"><div class=\"tl-name\"></div><div class=\"tl-ticks\">";
  // A span of up to 1440 minutes is labelled by hours, a longer one by days.
  const auto& ticks = span <= 24 * 60 ? timeline.Hours : timeline.Days;
  for (const TTimelineTick& tick : ticks) {
    if (tick.Minute > span) continue;
    out += "<span class=\"tick\" style=\"left:" + Percent(tick.Minute, span) + "\" data-minute=\"" +
           std::to_string(tick.Minute) + "\">" + Html(tick.Label) + "</span>";
  }
  out += "</div></div>";
  if (timeline.Events.empty()) out += "<p class=\"none\">No time events.</p>";
  for (const TTimelineEvent& event : timeline.Events) {
    const std::string& name = report.Events[event.Index].Name;
    out += "<div class=\"tl-row\" data-event=\"" + Html(name) + "\"><div class=\"tl-name\">" + Html(name) + "</div>";
    out += "<svg class=\"tl-bar\" viewBox=\"0 0 " + std::to_string(span) +
           " 20\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" + Html(name) + "\">";
    // Later elements of an SVG cover earlier ones, so the grid is written before the windows and
    // marks.
    for (const TTimelineTick& tick : ticks) {
      if (tick.Minute > span) continue;
      out += "<line class=\"grid\" x1=\"" + std::to_string(tick.Minute) + "\" x2=\"" + std::to_string(tick.Minute) +
             "\" y1=\"0\" y2=\"20\" vector-effect=\"non-scaling-stroke\"/>";
    }
    if (event.Never) out += "<title>" + Html(name + ": never starts by its own trigger") + "</title>";
    out += Marks(event, name, span);
    out += "</svg></div>";
  }
  out += "</div>";
  return out;
}
