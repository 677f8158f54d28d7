#pragma once
// For tests and fuzzers of code that ends the process on a fatal error: a fatal handler
// that throws the exit code instead, so that the failing call returns to its caller.

#include "base/fatal_handler.h"

namespace testing_support {

// What the handler throws: the exit code the daemon would have ended with.
struct TFatalEnd {
  int Code;
};

inline void ThrowFatalEnd(int exitCode) { throw TFatalEnd{exitCode}; }

// Installs the throwing handler for the life of the object.
class TThrowOnFatalEnd {
 public:
  TThrowOnFatalEnd() : Previous(SetFatalHandler(ThrowFatalEnd)) {}
  ~TThrowOnFatalEnd() { SetFatalHandler(Previous); }
  TThrowOnFatalEnd(const TThrowOnFatalEnd&) = delete;
  TThrowOnFatalEnd& operator=(const TThrowOnFatalEnd&) = delete;

 private:
  TFatalHandler Previous;
};

}  // namespace testing_support
