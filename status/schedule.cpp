// The simulated clock walks from one moment that matters to the next: each minute in which
// a check can change something gets its passes; the quiet minutes between are jumped,
// never across a change of the clock's offset, so the local minutes stay exact through
// both daylight-saving changes. Events that share a record (one name, or a RUN from one
// to the other) are played together until each of them has its starts.

#include "status/schedule.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text.h"
#include "events/calendar.h"
#include "events/time_event.h"
#include "status/run_reach.h"

namespace {

constexpr int kPassesPerMinute = 12;
constexpr std::size_t kSkipsKept = 10;
constexpr os2::MOMENT kMinute = 60;
constexpr os2::MOMENT kLongestJump = 7 * 24 * 60;  // minutes: no two offset changes fall within a week
constexpr os2::MOMENT kTenYears = 3653LL * 24 * 3600;
constexpr os2::MOMENT kCentury = 36525LL * 24 * 3600;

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

TRunKind KindOf(std::int32_t dueMinute, std::int32_t now, std::int32_t start) {
  if (now <= dueMinute) return TRunKind::OnTime;
  return dueMinute < start ? TRunKind::CatchUp : TRunKind::Late;
}

std::size_t Root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The time events of a list with their schedules, and what ties them together.
struct TPlay {
  std::vector<TTimeEvent*> Events;
  std::vector<TEventSchedule> Schedules;
  std::vector<std::vector<std::size_t>> Records;  // the time events (schedule indices) a run's RUNs record
  std::vector<std::size_t> Component;             // events that share records share one
  std::vector<std::size_t> Unfinished;            // per component: events still short of their starts
  std::vector<bool> Finished;
  std::size_t Count = 0;
  std::size_t SkipsKept = kSkipsKept;

  void AddStart(std::size_t i, const TScheduledRun& run) {
    TEventSchedule& schedule = Schedules[i];
    if (schedule.Starts >= Count) return;
    schedule.Runs.push_back(run);
    ++schedule.Starts;
    if (!schedule.Never && schedule.Starts == Count) {
      Finished[i] = true;
      --Unfinished[Component[i]];
    }
  }
  void AddSkip(std::size_t i, const TScheduledRun& run) {
    TEventSchedule& schedule = Schedules[i];
    if (schedule.Never || schedule.Starts >= Count) return;
    if (schedule.Skips < SkipsKept) schedule.Runs.push_back(run);
    ++schedule.Skips;
  }
  // A run of event i (its own, or STARTUP's) as the group thread makes it: its own record,
  // then those of the time events its RUNs enter.
  void Record(std::size_t i, const os2::DATETIME& now, std::size_t by) {
    Events[i]->RecordRun();
    for (const std::size_t target : Records[i]) {
      Events[target]->RecordRun();
      AddStart(target, {now, MinuteNumber(now), TRunKind::ByRun, by});
    }
  }
};

// One pass of the time watcher over the events; true when anything changed. After the
// first pass an event whose next run lies ahead is left out: its check could only move
// the next run up to one period after the last run, which the check that matters does
// just as well.
bool Pass(TPlay& play, const std::vector<std::size_t>& watched, const os2::DATETIME& now, std::int32_t start,
          bool first) {
  bool changed = false;
  const std::int32_t minute = MinuteNumber(now);
  std::vector<std::size_t> ran;
  for (const std::size_t i : watched) {
    TTimeEvent& event = *play.Events[i];
    if (!first && event.NextRun > minute) continue;
    const std::int32_t before = event.NextRun;
    const TTimeEvent::TCheckResult result = event.CheckTime();
    const bool due = result == TTimeEvent::TCheckResult::Due;
    const bool skipped = result == TTimeEvent::TCheckResult::Skipped;
    const std::int32_t dueMinute = Subtract32(event.NextRun, event.Period);
    if (due) {
      play.AddStart(i, {now, dueMinute, KindOf(dueMinute, minute, start)});
      ran.push_back(i);
    } else if (skipped) {
      play.AddSkip(i, {now, dueMinute, TRunKind::Skipped});
    }
    changed = changed || due || skipped || event.NextRun != before;
  }
  for (const std::size_t i : ran) play.Record(i, now, play.Schedules[i].Index);
  return changed;
}

// A run due a whole period or more before the first start is not made up by it. (A first
// check without a record stores one period and a minute before the next run: nothing.
// Its record found at the start says that the run due a minute more than a period after
// it was the next one.)
void CountMissed(TEventSchedule& schedule, std::int32_t period) {
  if (schedule.LastRun == -1 || period <= 0 || schedule.Runs.empty()) return;
  // A start by STARTUP or RUN comes whatever lay due before it.
  if (schedule.Runs.front().Kind == TRunKind::Startup || schedule.Runs.front().Kind == TRunKind::ByRun) return;
  const std::int64_t first =
      std::int64_t{schedule.LastRun} + period + (schedule.Record == TRecordKind::FirstCheck ? 1 : 0);
  const std::int64_t last = std::int64_t{schedule.Runs.front().Due} - period;
  if (first > last) return;
  const std::int64_t missed = (last - first) / period + 1;
  schedule.Missed = static_cast<std::size_t>(missed);
  schedule.FirstMissed = static_cast<std::int32_t>(first);
  schedule.LastMissed = static_cast<std::int32_t>(first + (missed - 1) * period);
}

// Whether the record is the one a first check of the event stores: one period and a
// minute before a start of the event. A TIME event starts at the same time of day (or of
// the week, with a weekday) whichever day the daemon starts; an EVERY event starts when
// the daemon starts, which the file does not tell, so only one that can never run is
// known to hold its first check.
TRecordKind KindOfRecord(std::int32_t record, const TTimeEvent& event, std::int32_t builtNextRun,
                         const TEventSource& source, bool otherWriters) {
  if (record == -1) return TRecordKind::None;
  bool firstCheck = false;
  if (source.TypeWord == "EVERY") {
    firstCheck = event.Lateness < 0;
  } else {
    std::string startWord;
    std::string rest = source.Arguments;
    GetWord(startWord, rest);
    const std::int64_t cycle = startWord.find('.') != std::string::npos ? kMinutesPerWeek : kMinutesPerDay;
    const std::int64_t offset = std::int64_t{record} + event.Period + 1 - builtNextRun;
    firstCheck = ((offset % cycle) + cycle) % cycle == 0;
  }
  if (!firstCheck) return TRecordKind::Run;
  return otherWriters ? TRecordKind::RunOrFirstCheck : TRecordKind::FirstCheck;
}

// The play of both: up to `count` starts of each event, every skip kept when `skipsKept`
// is SIZE_MAX, and no pass after `until` when it is given.
std::vector<TEventSchedule> Play(TEventList& events, const std::vector<TEventSource>& sources, TSimulatedClock& clock,
                                 TLastRunStore& lastRuns, os2::MOMENT start, std::size_t count,
                                 std::optional<os2::MOMENT> until, std::size_t skipsKept) {
  TPlay play;
  play.Count = count;
  play.SkipsKept = skipsKept;
  std::vector<std::size_t> scheduleOf(events.Count(), SIZE_MAX);
  std::vector<std::int32_t> builtNextRun;
  os2::MOMENT longestPeriod = 0;
  for (std::size_t i = 0; i < events.Count(); ++i) {
    if (events.At(i)->GetType() != evTime) continue;
    auto* event = static_cast<TTimeEvent*>(events.At(i));
    TEventSchedule schedule;
    schedule.Index = i;
    schedule.LastRun = lastRuns.GetLastRun(event->Name);
    schedule.Lateness = event->Lateness;
    schedule.Never = event->Lateness < 0;
    if (!schedule.Never) longestPeriod = std::max<os2::MOMENT>(longestPeriod, event->Period);
    scheduleOf[i] = play.Schedules.size();
    play.Schedules.push_back(schedule);
    play.Events.push_back(event);
    builtNextRun.push_back(event->NextRun);
  }
  const std::size_t total = play.Schedules.size();

  // What each run records beside its own record, and who runs whom. An event after the
  // first of its name has no mutex of its own: each of its runs is refused before its
  // block (recorded all the same, as a time event records before it asks), so its RUNs
  // never run.
  const std::vector<std::vector<std::size_t>> reach = RunReach(events);
  std::vector<std::vector<std::size_t>> recordsOfEvent(events.Count());
  std::unordered_map<std::string_view, std::size_t> firstOfName;
  for (std::size_t e = 0; e < events.Count(); ++e) {
    if (!firstOfName.emplace(events.At(e)->Name, e).second) {
      if (scheduleOf[e] != SIZE_MAX) play.Schedules[scheduleOf[e]].Refused = true;
      continue;
    }
    for (const std::size_t target : reach[e]) {
      if (scheduleOf[target] == SIZE_MAX) continue;
      recordsOfEvent[e].push_back(scheduleOf[target]);
      play.Schedules[scheduleOf[target]].RunBy.push_back(e);
    }
  }
  play.Records.resize(total);
  for (std::size_t i = 0; i < total; ++i) play.Records[i] = recordsOfEvent[play.Schedules[i].Index];

  TEvent* startup = events.FindByName("STARTUP");
  std::size_t startupIndex = SIZE_MAX;
  for (std::size_t i = 0; i < events.Count() && startup != nullptr; ++i) {
    if (events.At(i) == startup) startupIndex = i;
  }

  // Events of one record key, and events whose RUNs record others, share a component.
  std::vector<std::size_t> parent(total);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  std::unordered_map<std::string, std::size_t> firstOfKey;
  for (std::size_t i = 0; i < total; ++i) {
    const auto [first, added] = firstOfKey.emplace(UpperCase(play.Events[i]->Name), i);
    if (!added) parent[Root(parent, i)] = Root(parent, first->second);
    for (const std::size_t target : play.Records[i]) parent[Root(parent, target)] = Root(parent, i);
  }

  // Which records are runs: the first event of a key is the one whose first check stores.
  std::unordered_map<std::size_t, bool> otherWriters;  // by the first event of the key
  for (std::size_t i = 0; i < total; ++i) {
    const std::size_t first = firstOfKey.at(UpperCase(play.Events[i]->Name));
    otherWriters[first] = otherWriters[first] || first != i || !play.Schedules[i].RunBy.empty() ||
                          play.Schedules[i].Index == startupIndex;
  }
  for (std::size_t i = 0; i < total; ++i) {
    const std::size_t first = firstOfKey.at(UpperCase(play.Events[i]->Name));
    play.Schedules[i].Record = KindOfRecord(play.Schedules[i].LastRun, *play.Events[first], builtNextRun[first],
                                            sources[play.Schedules[first].Index], otherWriters[first]);
  }

  if (count == 0 || total == 0) return std::move(play.Schedules);

  play.Component.resize(total);
  play.Unfinished.assign(total, 0);
  play.Finished.assign(total, false);
  for (std::size_t i = 0; i < total; ++i) {
    play.Component[i] = Root(parent, i);
    if (!play.Schedules[i].Never) ++play.Unfinished[play.Component[i]];
  }

  const os2::MOMENT horizon =
      until ? *until
            : start + std::min(kCentury, kTenYears + static_cast<os2::MOMENT>(count + 1) * longestPeriod * kMinute);
  const std::int32_t startMinute = MinuteNumber(LocalAt(start));

  // STARTUP runs on the main thread before any watcher: a time event of that name records
  // its run, and its RUNs record theirs.
  if (startupIndex != SIZE_MAX) {
    const os2::DATETIME now = LocalAt(start);
    clock.Show(now);
    if (scheduleOf[startupIndex] != SIZE_MAX) {
      const std::size_t i = scheduleOf[startupIndex];
      play.AddStart(i, {now, startMinute, TRunKind::Startup, startupIndex});
      play.Record(i, now, startupIndex);
    } else {
      for (const std::size_t target : recordsOfEvent[startupIndex]) {
        play.Events[target]->RecordRun();
        play.AddStart(target, {now, startMinute, TRunKind::ByRun, startupIndex});
      }
    }
  }

  // Every event's first check counts, also of one that can never run: it may store the
  // record that another event of its name reads.
  std::vector<std::size_t> watched(total);
  std::iota(watched.begin(), watched.end(), std::size_t{0});
  const auto done = [&play](std::size_t i) { return play.Unfinished[play.Component[i]] == 0; };
  std::erase_if(watched, done);
  os2::MOMENT moment = start;
  while (!watched.empty() && moment <= horizon) {
    const os2::DATETIME now = LocalAt(moment);
    clock.Show(now);
    for (int pass = 0; pass < kPassesPerMinute; ++pass) {
      const bool first = moment == start && pass == 0;
      const bool changed = Pass(play, watched, now, startMinute, first);
      if (first) std::erase_if(watched, [&play](std::size_t i) { return play.Schedules[i].Never; });
      std::erase_if(watched, done);
      if (!changed) break;
    }
    if (watched.empty()) break;
    // Nothing can happen to an event before the minute of its next run.
    std::int64_t next = INT64_MAX;
    for (const std::size_t i : watched) next = std::min<std::int64_t>(next, play.Events[i]->NextRun);
    const std::int64_t ahead = std::clamp<std::int64_t>(next - MinuteNumber(now), 1, kLongestJump);
    moment = Advance(moment, now.timezone, ahead);
  }
  for (std::size_t i = 0; i < total; ++i) CountMissed(play.Schedules[i], play.Events[i]->Period);
  return std::move(play.Schedules);
}

}  // namespace

std::vector<TEventSchedule> PlaySchedule(TEventList& events, const std::vector<TEventSource>& sources,
                                         TSimulatedClock& clock, TLastRunStore& lastRuns, os2::MOMENT start,
                                         std::size_t count) {
  return Play(events, sources, clock, lastRuns, start, count, std::nullopt, kSkipsKept);
}

std::vector<TEventSchedule> PlayWindow(TEventList& events, const std::vector<TEventSource>& sources,
                                       TSimulatedClock& clock, TLastRunStore& lastRuns, os2::MOMENT start,
                                       os2::MOMENT until) {
  return Play(events, sources, clock, lastRuns, start, SIZE_MAX, until, SIZE_MAX);
}

const char* RunKindName(TRunKind kind) {
  switch (kind) {
    case TRunKind::OnTime: break;
    case TRunKind::CatchUp: return "catch_up";
    case TRunKind::Late: return "late";
    case TRunKind::Skipped: return "skipped";
    case TRunKind::Startup: return "startup";
    case TRunKind::ByRun: return "run";
  }
  return "on_time";
}
