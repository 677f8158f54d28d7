// The fatal handler: one per process, set only while no other thread runs.

#include "base/fatal_handler.h"

namespace {
TFatalHandler Handler = nullptr;
}

TFatalHandler SetFatalHandler(TFatalHandler handler) {
  const TFatalHandler previous = Handler;
  Handler = handler;
  return previous;
}

void CallFatalHandler(int exitCode) {
  if (Handler != nullptr) Handler(exitCode);
}
