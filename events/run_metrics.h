#pragma once
// TRunMetrics: what the daemon tells a monitoring system, counted as runs start and end
// (it observes the runs) and handed out as text only when something changed since the
// text was last taken, so that the file is rewritten at most once per pass of its writer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "events/run_observer.h"
#include "platform/thread_annotations.h"

class TRunMetrics : public TRunObserver {
 public:
  // startTime: when the daemon started, seconds since the epoch.
  explicit TRunMetrics(double startTime);

  // An event of the events file, shown with zero runs before its first one.
  void Know(const std::string& event, unsigned group);
  // The watchdog's count of reports of threads that did not report themselves alive.
  void SetWatchdogReports(std::uint64_t count);
  // A time event's count of windows that passed unrun.
  void SetOverdue(const std::string& event, unsigned group, std::uint64_t count);
  // A time event's next run, seconds since the epoch.
  void SetNextRun(const std::string& event, unsigned group, double when);

  void RunStarted(const TEvent& event, const TRunStart& start) override;
  void RunEnded(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                std::chrono::system_clock::time_point ended) override;

  // The text when anything changed since the last call (the first call always has one);
  // nothing otherwise.
  std::optional<std::string> TakeTextIfChanged();
  // The text as it stands, changed or not.
  std::string Text() const;

 private:
  struct TCounts {
    std::uint64_t Runs = 0;
    std::uint64_t Failures = 0;
    std::uint32_t Running = 0;
    std::optional<double> LastRun;
    std::optional<double> LastSuccess;
    std::optional<double> LastDuration;
    std::optional<std::uint64_t> Overdue;  // time events only
    std::optional<double> NextRun;         // time events only
  };
  using TKey = std::pair<std::string, unsigned>;
  std::string TextLocked() const REQUIRES(Guard);

  const double StartTime;
  mutable TMutex Guard;
  std::map<TKey, TCounts> Events GUARDED_BY(Guard);
  std::uint64_t WatchdogReports GUARDED_BY(Guard) = 0;
  bool Changed GUARDED_BY(Guard) = true;
};
