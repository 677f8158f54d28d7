// libFuzzer target: arbitrary bytes as an events file. Every input must end in an
// accepted file or a syntax error; the syntax error's exit is replaced by an exception
// that stays inside this file, so the next input can follow.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/fatal_handler.h"
#include "base/settings.h"
#include "config/line_reader.h"
#include "config/load_events.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/fatal_end.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Named objects of SEMAPHORE events and event mutexes go to a namespace of this run's own.
  fuzz_support::UseOwnNamespace();
  ScreenOut = CharSetOf("");
  LogOut = CharSetOf("");
  SetFatalHandler(testing_support::ThrowFatalEnd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineNumber = 0;
  TEventsText text(std::string(reinterpret_cast<const char*>(data), size));
  try {
    // The list goes out of scope here, which closes every named object its events made.
    ReadEvents(text);
  } catch (const testing_support::TFatalEnd&) {
  }
  return 0;
}
