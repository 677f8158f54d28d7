// The window play of a second reading of the file, and the ticks of local hours and days.

#include "status/timeline.h"

#include "events/calendar.h"
#include "status/checked_file.h"

namespace {

constexpr os2::MOMENT kMinute = 60;

os2::DATETIME LocalAt(os2::MOMENT moment) {
  os2::DATETIME local{};
  os2::LocalDateTimeAt(moment, &local);
  return local;
}

// Real minutes from start to the local time of a pass: its offset from UTC is in it.
std::int64_t MinutesTo(const os2::DATETIME& local, const os2::DATETIME& start) {
  return (std::int64_t{MinuteNumber(local)} + local.timezone) - (std::int64_t{MinuteNumber(start)} + start.timezone);
}

std::string TwoDigits(int value) { return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10); }

void AddTicks(TTimeline& timeline) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // From one full local hour to the next: the minutes left to it, so that an offset
  // change of half an hour is followed as well.
  for (std::int64_t minute = 0; minute <= timeline.Minutes;) {
    const os2::DATETIME local = LocalAt(timeline.Start + minute * kMinute);
    if (local.minutes != 0) {
      minute += 60 - local.minutes;
      continue;
    }
    if (minute <= 24 * 60) timeline.Hours.push_back({minute, TwoDigits(local.hours) + ":00"});
    if (local.hours == 0) {
      timeline.Days.push_back({minute, std::string(kDays[local.weekday % 7]) + " " + TwoDigits(local.day)});
    }
    minute += 60;
  }
}

}  // namespace

TTimeline BuildTimeline(const std::string& eventsFile, const std::string& lastRunName, os2::MOMENT start,
                        std::int64_t days) {
  TTimeline timeline;
  timeline.Start = start;
  timeline.Minutes = days * 24 * 60;
  AddTicks(timeline);
  TCheckedFile file = CheckEventsFile(eventsFile, LocalAt(start), lastRunName);
  if (!file.Loaded()) return timeline;
  const std::vector<TEventSchedule> schedules = PlayWindow(*file.Events, file.Sources, *file.Clock, *file.LastRuns,
                                                           start, start + timeline.Minutes * kMinute);
  const os2::DATETIME startLocal = LocalAt(start);
  for (const TEventSchedule& schedule : schedules) {
    TTimelineEvent event{schedule.Index, schedule.Lateness, schedule.Never, {}};
    for (const TScheduledRun& run : schedule.Runs) {
      const std::int64_t minute = MinutesTo(run.At, startLocal);
      // The due minute counted back from the pass on the local clock: a clock change in
      // between (a catch-up across it) is not told apart.
      event.Runs.push_back({run.At, run.Due, minute, minute - (MinuteNumber(run.At) - run.Due), run.Kind, run.By});
    }
    timeline.Events.push_back(std::move(event));
  }
  return timeline;
}
