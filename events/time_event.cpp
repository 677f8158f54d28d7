// TTimeEvent: the TIME and EVERY arguments, the due window with its allowed lateness, and
// the reconciliation with the last-run file at every check.

#include "events/time_event.h"

#include <string>

#include "base/settings.h"
#include "base/text.h"
#include "events/calendar.h"
#include "exec/command_list.h"
#include "log/log.h"

namespace {

// The label of a trace line of a check: the event's name, then the phrase.
void TraceMinutes(const std::string& name, phrType label, std::int32_t value) {
  const TCatalogueText text = [&](TEncoding encoding) { return name + PhraseText(label, Language, encoding); };
  TraceValue(text, std::to_string(value));
}

// A window may not stay open into the next period.
std::int32_t LatenessFor(std::int32_t period) { return Treshold <= period ? Treshold : Add32(period, -1); }

}  // namespace

TTimeEvent::TTimeEvent(Kind kind, std::string name, std::uint16_t group, std::string comment,
                       std::int32_t priority, std::unique_ptr<TCommandList> commands,
                       const std::string& arguments, TLastRunStore& lastRuns, const TClock& clock,
                       TNamedObjects objects)
    : TEvent(std::move(name), group, std::move(comment), priority, std::move(commands), objects),
      Form(kind),
      Arguments(arguments),
      LastRuns(lastRuns),
      Clock(clock) {
  if (kind == Kind::Every) {
    Period = ParseTime(arguments);
    NextRun = CurrentMinutes(Clock);
  } else {
    std::string start;
    std::string rest = arguments;
    GetWord(start, rest);
    NextRun = ParseStartTime(start, Clock.Now());
    if (!rest.empty()) {
      std::string separator;
      GetWord(separator, rest);
      Period = ParseTime(rest);
    } else {
      Period = start.find('.') != std::string::npos ? kMinutesPerWeek : kMinutesPerDay;
    }
  }
  Lateness = LatenessFor(Period);
  PublishedNextRun.store(NextRun, std::memory_order_relaxed);
}

TTimeEvent::TCheckResult TTimeEvent::CheckTime() {
  const TCheckResult result = CheckWindow();
  PublishedNextRun.store(NextRun, std::memory_order_relaxed);
  return result;
}

TTimeEvent::TCheckResult TTimeEvent::CheckWindow() {
  const std::int32_t now = CurrentMinutes(Clock);
  std::int32_t lastRun = LastRuns.GetLastRun(Name);
  if (Debug) {
    TraceMinutes(Name, phr_CurrentTime, now);
    TraceMinutes(Name, phr_LastRunTime, lastRun);
    TraceMinutes(Name, phr_NextRunTime, NextRun);
    TraceMinutes(Name, phr_Lateness, Lateness);
  }
  if (lastRun == -1) {
    // Never ran: as if the last run lay just over one period before the next.
    lastRun = Add32(Subtract32(NextRun, Period), -1);
    LastRuns.SaveLastRun(Name, lastRun);
  }
  // Never earlier than one period after the recorded run.
  if (Add32(lastRun, Period) >= NextRun) NextRun = Add32(lastRun, Period);
  const std::int32_t windowEnd = Add32(NextRun, Lateness);
  if (NextRun <= now && now <= windowEnd) {
    NextRun = Add32(NextRun, Period);
    return TCheckResult::Due;
  }
  if (windowEnd <= now) {
    LogMessage({static_cast<std::int32_t>(Group), Name}, str_EventTreshed);
    Overdue.fetch_add(1, std::memory_order_relaxed);
    NextRun = Add32(NextRun, Period);
    return TCheckResult::Skipped;
  }
  return TCheckResult::NotDue;
}

TRunOutcome TTimeEvent::Execute() {
  // Recorded before the run is tried, so a run refused as busy still counts.
  RecordRun();
  return TEvent::Execute();
}

void TTimeEvent::RecordRun() { LastRuns.SaveLastRun(Name, CurrentMinutes(Clock)); }

void TTimeEvent::TakeOver(TEvent& old) {
  auto* before = dynamic_cast<TTimeEvent*>(&old);
  if (before == nullptr || before->Form != Form || before->Arguments != Arguments) return;
  NextRun = before->NextRun;
  PublishedNextRun.store(NextRun, std::memory_order_relaxed);
  Overdue.store(before->OverdueCount(), std::memory_order_relaxed);
}
