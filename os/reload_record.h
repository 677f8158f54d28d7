#pragma once
// The record of the daemon's reloads in its namespace of named objects, for a tool that
// asks for a reload and waits for its end: two event semaphores whose post counts are the
// reloads ended and, among them, those that failed. The daemon makes them at its first
// reload, so the namespace of a daemon that never reloads is as it was; they are not
// reset but at 65,535 posts, when both start from 0 again. A failed reload posts the
// failed count before the ended one, so a reader that sees a reload ended also sees
// whether it failed.

#include <optional>

#include "os/semaphore.h"
#include "platform/os2.h"

inline constexpr const char* kReloadsEndedName = "\\sem32\\Tarvonel\\Reload\\Ended";
inline constexpr const char* kReloadsFailedName = "\\sem32\\Tarvonel\\Reload\\Failed";

struct TReloadCounts {
  os2::ULONG Ended = 0;
  os2::ULONG Failed = 0;
};

// The daemon's side; main thread only.
class TReloadRecord {
 public:
  // One reload has ended, failed or not.
  void Ended(bool failed);

 private:
  TEventSem EndedSem;
  TEventSem FailedSem;
};

// The counts as they are now; zero while the record does not exist (no reload yet). None
// when the namespace cannot be used.
std::optional<TReloadCounts> ReadReloadCounts();
