#pragma once
// What the time events will do over the next days, for a picture: every start and every
// skip from a given minute on, each placed by the real minutes since that minute (a
// clock change makes a local hour longer or shorter, the picture's scale is not), with
// the minute it was due and how late it may start.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "status/schedule.h"

struct TTimelineRun {
  os2::DATETIME At{};      // the local time of the pass that starts it (or skips it)
  std::int32_t Due = 0;    // the minute number it was due at
  std::int64_t Minute = 0;     // real minutes from the timeline's start to At
  std::int64_t DueMinute = 0;  // the same for Due; before 0 for a catch-up
  TRunKind Kind = TRunKind::OnTime;
  std::size_t By = 0;      // ByRun, Startup: the index of the event whose run makes this one
};

struct TTimelineEvent {
  std::size_t Index = 0;          // in the event list
  std::int32_t Lateness = 0;      // minutes a start may come after its due minute
  bool Never = false;
  std::vector<TTimelineRun> Runs;  // in the order they happen
};

struct TTimelineTick {
  std::int64_t Minute = 0;  // real minutes from the start
  std::string Label;        // the local time shown there: "13:00", or "Mon 04" at midnight
};

struct TTimeline {
  os2::MOMENT Start = 0;  // the start of a minute
  std::int64_t Minutes = 0;
  std::vector<TTimelineEvent> Events;  // every time event, in list order
  std::vector<TTimelineTick> Hours;    // each full local hour in the first day
  std::vector<TTimelineTick> Days;     // each local midnight in the whole span
};

inline constexpr std::int64_t kTimelineDays = 7;

// The timeline of the file's time events for `days` days from `start`, played on a
// fresh reading of the file (a play moves the events on, so it cannot share one).
TTimeline BuildTimeline(const std::string& eventsFile, const std::string& lastRunName, os2::MOMENT start,
                        std::int64_t days);
