#pragma once
// What reading the events file is given and what it gives back. The daemon reads with the
// system's clock, the last-run file and named objects made; tavcheck with its simulated
// clock, a copy of the last-run file in memory, no named objects and a listener of its
// own. A file that cannot be used comes back as an error, never as an end of the process:
// what to do with it is the caller's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "config/read_listener.h"
#include "events/event.h"
#include "events/event_list.h"
#include "events/last_run_store.h"
#include "log/messages.h"
#include "platform/os2.h"

struct TReadOptions {
  TReadListener* Listener = nullptr;  // null: none
  TNamedObjects NamedObjects = TNamedObjects::Made;
  // Both are given to the time events, and outlive them.
  const TClock& Clock;
  TLastRunStore& LastRuns;
};

// Why the events could not be read: a syntax error (the error text with its argument and
// the line it was found on) or a file that could not be read (the system's error).
struct TReadError {
  enum class TKind { Syntax, CannotRead };
  TKind Kind = TKind::Syntax;
  // Syntax: the catalogue's error, its argument, the line number.
  errType Error = errNoEvent;
  std::string Text;
  std::int32_t Line = 0;
  // CannotRead: the system's error, and why in words: "cannot be read" or "is not a
  // regular file".
  os2::APIRET Code = os2::NO_ERROR;
  std::string Why;

  // The exit code the daemon ends with: 1 for a syntax error, else the system's error.
  int ExitCode() const { return Kind == TKind::Syntax ? 1 : static_cast<int>(Code); }
};

struct TReadResult {
  std::unique_ptr<TEventList> Events;  // null when Error is set
  std::optional<TReadError> Error;
};
