// The simulated clock walks from one moment that matters to the next: each minute in which
// a check can change something gets its passes; the quiet minutes between are jumped,
// never across a change of the clock's offset, so the local minutes stay exact through
// both daylight-saving changes.

#include "tavcheck/schedule.h"

#include <algorithm>

#include "events/calendar.h"
#include "events/last_run.h"
#include "events/time_event.h"
#include "log/log.h"

namespace {

constexpr int kPassesPerMinute = 12;
constexpr std::size_t kSkipsKept = 10;
constexpr os2::MOMENT kMinute = 60;
constexpr os2::MOMENT kLongestJump = 7 * 24 * 60;  // minutes: no two offset changes fall within a week
constexpr os2::MOMENT kTenYears = 3653LL * 24 * 3600;
constexpr os2::MOMENT kCentury = 36525LL * 24 * 3600;

// Sets the platform's clock for the checks, and gives the real one back at the end.
class TSimulatedClock {
 public:
  ~TSimulatedClock() { os2::SetDateTimeForTesting(nullptr); }
  void Show(const os2::DATETIME& moment) {
    Now = moment;
    os2::SetDateTimeForTesting(&Now);
  }

 private:
  os2::DATETIME Now{};
};

// Notes the overdue line that Check writes when it skips a run.
class TSkipListener {
 public:
  TSkipListener() {
    SetMessageListener(
        [](str_Type id, TArgs, void* context) {
          if (id == str_EventTreshed) *static_cast<bool*>(context) = true;
        },
        &Skipped);
  }
  ~TSkipListener() { SetMessageListener(nullptr, nullptr); }
  TSkipListener(const TSkipListener&) = delete;
  TSkipListener& operator=(const TSkipListener&) = delete;

  bool Skipped = false;
};

os2::DATETIME LocalAt(os2::MOMENT moment) {
  os2::DATETIME local{};
  os2::LocalDateTimeAt(moment, &local);
  return local;
}

// Up to `minutes` ahead, but no further than the clock's next change of offset.
os2::MOMENT Advance(os2::MOMENT moment, short offset, os2::MOMENT minutes) {
  if (LocalAt(moment + minutes * kMinute).timezone == offset) return moment + minutes * kMinute;
  os2::MOMENT same = 0;
  os2::MOMENT changed = minutes;
  while (changed - same > 1) {
    const os2::MOMENT middle = same + (changed - same) / 2;
    (LocalAt(moment + middle * kMinute).timezone == offset ? same : changed) = middle;
  }
  return moment + changed * kMinute;
}

struct TWatched {
  TTimeEvent* Event;
  TEventSchedule* Schedule;
};

TRunKind KindOf(bool due, std::int32_t dueMinute, std::int32_t now, std::int32_t start) {
  if (!due) return TRunKind::Skipped;
  if (now <= dueMinute) return TRunKind::OnTime;
  return dueMinute < start ? TRunKind::CatchUp : TRunKind::Late;
}

// One pass of the time watcher over the events; true when anything changed. After the
// first pass an event whose next run lies ahead is left out: its check could only move
// the next run up to one period after the last run, which the check that matters does
// just as well.
bool Pass(std::vector<TWatched>& watched, const os2::DATETIME& now, std::int32_t start, bool first,
          TSkipListener& listener) {
  bool changed = false;
  const std::int32_t minute = MinuteNumber(now);
  for (TWatched& w : watched) {
    if (!first && w.Event->NextRun > minute) continue;
    const std::int32_t before = w.Event->NextRun;
    listener.Skipped = false;
    const bool due = w.Event->Check();
    const std::int32_t dueMinute = Subtract32(w.Event->NextRun, w.Event->Period);
    const TScheduledRun run{now, dueMinute, KindOf(due, dueMinute, minute, start)};
    if (due) {
      w.Schedule->Runs.push_back(run);
      ++w.Schedule->Starts;
      w.Event->RecordRun();
    } else if (listener.Skipped) {
      if (w.Schedule->Skips < kSkipsKept) w.Schedule->Runs.push_back(run);
      ++w.Schedule->Skips;
    }
    changed = changed || due || listener.Skipped || w.Event->NextRun != before;
  }
  return changed;
}

// A run due a whole period or more before the first start is not made up by it. (A first
// check without a record stores one period and a minute before the next run: nothing.)
void CountMissed(TEventSchedule& schedule, std::int32_t period) {
  if (schedule.LastRun == -1 || period <= 0 || schedule.Runs.empty()) return;
  const std::int64_t first = std::int64_t{schedule.LastRun} + period;
  const std::int64_t last = std::int64_t{schedule.Runs.front().Due} - period;
  if (first > last) return;
  const std::int64_t missed = (last - first) / period + 1;
  schedule.Missed = static_cast<std::size_t>(missed);
  schedule.FirstMissed = static_cast<std::int32_t>(first);
  schedule.LastMissed = static_cast<std::int32_t>(first + (missed - 1) * period);
}

}  // namespace

std::vector<TEventSchedule> PlaySchedule(TEventList& events, os2::MOMENT start, std::size_t count) {
  std::vector<TEventSchedule> schedules;
  std::vector<TTimeEvent*> timeEvents;
  os2::MOMENT longestPeriod = 0;
  for (std::size_t i = 0; i < events.Count(); ++i) {
    if (events.At(i)->GetType() != evTime) continue;
    auto* event = static_cast<TTimeEvent*>(events.At(i));
    TEventSchedule schedule;
    schedule.Index = i;
    schedule.LastRun = GetLastRun(event->Name);
    schedule.Lateness = event->Lateness;
    schedule.Never = event->Lateness < 0;
    if (!schedule.Never) longestPeriod = std::max<os2::MOMENT>(longestPeriod, event->Period);
    schedules.push_back(schedule);
    timeEvents.push_back(event);
  }
  std::vector<TWatched> watched;
  for (std::size_t i = 0; i < schedules.size(); ++i) {
    if (!schedules[i].Never && count > 0) watched.push_back({timeEvents[i], &schedules[i]});
  }

  const os2::MOMENT horizon =
      start + std::min(kCentury, kTenYears + static_cast<os2::MOMENT>(count + 1) * longestPeriod * kMinute);
  TSimulatedClock clock;
  TSkipListener listener;
  const std::int32_t startMinute = MinuteNumber(LocalAt(start));
  os2::MOMENT moment = start;
  while (!watched.empty() && moment <= horizon) {
    const os2::DATETIME now = LocalAt(moment);
    clock.Show(now);
    for (int pass = 0; pass < kPassesPerMinute; ++pass) {
      const bool changed = Pass(watched, now, startMinute, moment == start && pass == 0, listener);
      std::erase_if(watched, [count](const TWatched& w) { return w.Schedule->Starts >= count; });
      if (!changed) break;
    }
    if (watched.empty()) break;
    // Nothing can happen to an event before the minute of its next run.
    std::int64_t next = INT64_MAX;
    for (const TWatched& w : watched) next = std::min<std::int64_t>(next, w.Event->NextRun);
    const std::int64_t ahead = std::clamp<std::int64_t>(next - MinuteNumber(now), 1, kLongestJump);
    moment = Advance(moment, now.timezone, ahead);
  }
  for (std::size_t i = 0; i < schedules.size(); ++i) CountMissed(schedules[i], timeEvents[i]->Period);
  return schedules;
}
