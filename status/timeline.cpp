// The window play of a second reading of the file, and the ticks of local hours and days.

#include "status/timeline.h"

#include "events/calendar.h"
#include "status/checked_file.h"
#include "status/local_time.h"

namespace {

constexpr os2::MOMENT kMinute = 60;

os2::DATETIME LocalAt(os2::MOMENT moment) {
  os2::DATETIME local{};
  os2::LocalDateTimeAt(moment, &local);
  return local;
}

// Real minutes from start to the local time; a minute the clock skipped counts from the
// first minute after the gap.
std::int64_t MinutesTo(const os2::DATETIME& local, os2::MOMENT start) {
  if (const std::optional<os2::MOMENT> moment = MomentOf(local)) return (*moment - start) / kMinute;
  std::optional<os2::MOMENT> after;
  os2::DATETIME later = DateTimeOfMinute(MinuteNumber(local));
  for (int step = 0; step < 180 && !after; ++step) {
    later = DateTimeOfMinute(MinuteNumber(later) + 1);
    after = MomentOf(later);
  }
  return after ? (*after - start) / kMinute : 0;
}

std::string TwoDigits(int value) { return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10); }

void AddTicks(TTimeline& timeline) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (std::int64_t minute = 0; minute <= timeline.Minutes; ++minute) {
    const os2::DATETIME local = LocalAt(timeline.Start + minute * kMinute);
    if (local.minutes != 0) continue;
    if (minute <= 24 * 60) timeline.Hours.push_back({minute, TwoDigits(local.hours) + ":00"});
    if (local.hours == 0) {
      timeline.Days.push_back({minute, std::string(kDays[local.weekday % 7]) + " " + TwoDigits(local.day)});
    }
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
  for (const TEventSchedule& schedule : schedules) {
    TTimelineEvent event{schedule.Index, schedule.Lateness, schedule.Never, {}};
    for (const TScheduledRun& run : schedule.Runs) {
      event.Runs.push_back({run.At, run.Due, MinutesTo(run.At, start), MinutesTo(DateTimeOfMinute(run.Due), start),
                            run.Kind, run.By});
    }
    timeline.Events.push_back(std::move(event));
  }
  return timeline;
}
