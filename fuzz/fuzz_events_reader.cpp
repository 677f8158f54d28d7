// libFuzzer target: arbitrary bytes as an events file. Every input must end in an
// accepted file or a syntax error (a text in memory never fails to be read).

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/settings.h"
#include "config/load_events.h"
#include "events/last_run_copy_store.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Named objects of SEMAPHORE events and event mutexes go to a namespace of this run's own.
  fuzz_support::UseOwnNamespace();
  ScreenOut = CharSetOf("");
  LogOut = CharSetOf("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TEventsText text(std::string(reinterpret_cast<const char*>(data), size));
  // Reading never reaches the store: only a check of a time event would.
  TLastRunCopyStore lastRuns(SaveEvents);
  // The list goes out of scope here, which closes every named object its events made.
  const TReadResult read = ReadEvents(text, TReadOptions{.Clock = SystemClock(), .LastRuns = lastRuns});
  fuzz_support::Require(read.Error.has_value() != (read.Events != nullptr), "neither events nor an error");
  fuzz_support::Require(!read.Error || read.Error->Kind == TReadError::TKind::Syntax,
                        "a text in memory failed to be read");
  return 0;
}
