// The status from one enumeration of the namespace's named objects.

#include "status/daemon_status.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "os/heartbeat.h"
#include "platform/process_start.h"

namespace {

// Upper-case forms: the platform compares names without regard to ASCII case.
constexpr std::string_view kRunningMutex = "\\SEM32\\TARVONEL\\RUNNING";
// Visit takes the event's name from what follows this prefix, cut out of the name as spelled, so
// the list keeps the original case.
constexpr std::string_view kEventMutexPrefix = "\\SEM32\\TARVONEL\\EVENTS\\";
// Posted by exittav or a stop signal: the daemon is ending.
constexpr std::string_view kStopSemaphore = "\\SEM32\\TARVONEL\\EXTERNAL.EXIT";
// The daemon's own semaphores, and those of its Exec Manager and sessions.
constexpr std::string_view kOwnPrefixes[] = {"\\SEM32\\TARVONEL\\", "\\SEM32\\EXECMANAGER\\", "\\SEM32\\WAITEXIT\\",
                                             "\\SEM32\\DEBUG"};

// substr stops at the end of text, so a text shorter than the prefix compares unequal and needs no
// length check.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Runs once for each object the enumeration reports; context is the TDaemonStatus that
// QueryDaemonStatus passes along. Names are matched in upper case but stored as spelled.
void Visit(const os2::NamedObjectInfo& info, void* context) {
  auto& status = *static_cast<TDaemonStatus*>(context);
  const std::string name = info.name;
  const std::string upper = UpperCase(name);
  if (info.kind == os2::ObjectKind::Mutex) {
    // A mutex that exists without an owner does not count: neither the daemon nor an event is then
    // taken as running.
    const bool owned = info.state != 0;
    if (upper == kRunningMutex && owned) {
      status.Running = true;
      status.Pid = info.ownerPid;
    } else if (StartsWith(upper, kEventMutexPrefix) && owned) {
      status.RunningEvents.push_back({name.substr(kEventMutexPrefix.size()), info.ownerPid});
    }
    return;
  }
  if (info.kind != os2::ObjectKind::Event) return;
  // Must come before the prefix loop, which returns early for the daemon's own names.
  if (upper == UpperCase(kHeartbeatName)) status.Heartbeat = info.state;
  for (std::string_view prefix : kOwnPrefixes) {
    if (StartsWith(upper, prefix)) return;
  }
  status.Semaphores.push_back({name, info.state});
}

}  // namespace

TDaemonStatus QueryDaemonStatus() {
  TDaemonStatus status;
  if (const char* chosen = std::getenv("TARVONEL_NAMESPACE")) status.Namespace = chosen;
  // Visit fills status during this call; Error keeps the result next to whatever was gathered.
  status.Error = os2::InspectNamedObjects(Visit, &status);
  const auto byName = [](const auto& a, const auto& b) { return a.Name < b.Name; };
  std::sort(status.RunningEvents.begin(), status.RunningEvents.end(), byName);
  std::sort(status.Semaphores.begin(), status.Semaphores.end(), byName);
  return status;
}

TDaemonLife QueryDaemonLife(const TDaemonStatus& status) {
  TDaemonLife life;
  life.Since = os2::ProcessStartMoment(status.Pid);
  // Only the event's name is upper-cased here, so callers must pass name in upper case.
  const auto running = [&status](std::string_view name) {
    return std::any_of(status.RunningEvents.begin(), status.RunningEvents.end(),
                       [name](const TRunningEvent& event) { return UpperCase(event.Name) == name; });
  };
  bool stopping = false;
  os2::InspectNamedObjects(
      [](const os2::NamedObjectInfo& info, void* context) {
        if (info.kind == os2::ObjectKind::Event && info.state != 0 && UpperCase(info.name) == kStopSemaphore) {
          *static_cast<bool*>(context) = true;
        }
      },
      &stopping);
  // The order decides when several hold: with the stop semaphore posted while CLEANUP runs, the
  // stage is "Cleanup", not "Exit".
  life.Stage = running("STARTUP")   ? "Startup"
               : running("CLEANUP") ? "Cleanup"
               : stopping           ? "Exit"
                                    : "Wait";
  return life;
}

bool DaemonAnswers(const TDaemonStatus& status, const TDaemonLife& life, os2::ULONG withinMs) {
  constexpr os2::ULONG kLookPause = 100;  // ms
  TDaemonLife seen = life;
  // waited adds up the pauses only, not the time the queries take. With withinMs 250 a waiting
  // daemon is looked at after 100, 200 and 300 ms, then the answer is false; with 0 there is no
  // further look.
  for (os2::ULONG waited = 0;; waited += kLookPause) {
    if (seen.Stage != "Wait") return true;
    if (waited >= withinMs) return false;
    os2::DosSleep(kLookPause);
    const TDaemonStatus now = QueryDaemonStatus();
    // Another process id means a different daemon has taken over, so its heartbeat says nothing
    // about the one asked about.
    if (!now.Running || now.Pid != status.Pid) return false;
    // A count that moved, also one that started again from 0, is a pass of the loop.
    if (now.Heartbeat && *now.Heartbeat != status.Heartbeat.value_or(0)) return true;
    // The stage is looked at again before the time limit is tested, so a daemon that has just
    // begun CLEANUP still counts as answering.
    seen = QueryDaemonLife(now);
  }
}
