#pragma once
// One run of tavcheck: the settings as the daemon would have them, the file read through
// the daemon's reader, the warnings, each event explained, the time events' schedule, and
// the daemon's status when asked; then the report as text or JSON and the exit code.

#include <optional>
#include <string>
#include <vector>

#include "events/last_run_copy.h"
#include "history/history_reader.h"
#include "status/checked_file.h"
#include "status/daemon_status.h"
#include "status/check_options.h"
#include "status/schedule.h"
#include "status/timeline.h"
#include "status/warnings.h"

struct TEventReport {
  std::string Name;
  std::string Comment;
  std::int32_t Line = 0;
  std::uint16_t Group = 0;
  std::int32_t Priority = 0;
  std::string Type;
  std::string Trigger;
  std::vector<std::string> Commands;
  std::optional<std::size_t> Schedule;  // of a time event: its entry in the report's Schedules
};

struct TCheckReport {
  TCheckOptions Options;
  os2::DATETIME StartedAt{};  // of the daemon whose schedule is shown
  TCheckedFile File;
  std::vector<TWarning> Warnings;
  std::vector<TEventSchedule> Schedules;
  std::string LastRunName;          // the last-run file, as SaveEvents names it
  TLastRunCopyState LastRunFile;    // what the schedule found of it
  std::vector<TEventReport> Events;
  std::optional<TDaemonStatus> Daemon;
  std::optional<TDaemonLife> DaemonLife;  // of a daemon that runs
  std::string HistoryPath;                 // with --status: the history looked at; empty: none
  std::optional<THistorySummary> History;  // what it says
  std::optional<TTimeline> Timeline;       // with --status, of a file that loads: the next days
  std::optional<bool> DaemonAnswers;       // with --expect-daemon, of a daemon that runs
};

inline constexpr int kExitLoaded = 0;
inline constexpr int kExitSyntaxError = 1;
inline constexpr int kExitCannotRead = 2;  // also a bad command line
inline constexpr int kExitWarnings = 3;    // with --strict
// With --expect-daemon the exit status answers only whether a daemon runs: a probe of a
// running daemon must not fail because its events file was edited since it started.
inline constexpr int kExitDaemonRuns = 0;
inline constexpr int kExitNoDaemon = 4;
// A daemon holds its place in the namespace, but its main loop has not beaten for
// kAnswerWithinMs: it is stopped or stuck.
inline constexpr int kExitDaemonSilent = 5;
inline constexpr os2::ULONG kAnswerWithinMs = 5000;

// Sets the daemon's settings of this process anew each time, so one thread at a time calls
// it (tavcheck once, the status page from its server thread). The events are built without
// named objects, against a copy of the last-run file in memory. Fails only when --at names
// a minute that the local clock skips.
std::optional<TCheckReport> RunCheck(const TCheckOptions& options, std::string* error);
int ExitCodeOf(const TCheckReport& report);

std::string TextReport(const TCheckReport& report);
// Why the file could not be read, in the daemon's words, naming it and the system's error.
std::string CannotReadText(const TCheckedFile& file);
// What the report says of a last-run file that is missing or cannot be used; empty when
// it was read, or not looked at.
std::string LastRunFileText(const TCheckReport& report);
// "file not found (error 2)".
std::string CodeText(os2::APIRET code);
std::string JsonReport(const TCheckReport& report);
class TJsonWriter;
// The members of that object, into an object the caller has begun, for a report that
// adds members of its own.
void WriteJsonReport(TJsonWriter& json, const TCheckReport& report);
