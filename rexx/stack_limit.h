#pragma once
// TRexxStackLimit: ends a procedure that recurses without end while its thread still has
// stack left. The interpreter has no depth limit of its own, so such a procedure would
// overflow the stack and take the whole daemon with it.

#include <cstddef>

// Held around each RexxStart. While it lives, a trip wire lies across the thread's stack
// kReserve bytes above its end; when the procedure's calls reach it, the interpreter is
// told to halt, and raises HALT at the procedure's next clause: the procedure ends with
// the interpreter's error 4 ("Program interrupted", RexxStart returns -4) as for any other
// error, unless it traps HALT itself. Every thread that runs REXX code holds one, so this
// holds for the main thread, the group threads and the condition watcher alike.
//
// A procedure that traps HALT and goes on down (its handler calls the runaway again) is
// halted again each kHaltAgain bytes further, as long as the reserve lasts: a trap that
// is spent lets that halt end the procedure. NOTE: a procedure that no halt can stop
// still overflows the stack: one whose handler sets its trap again every time and goes
// on down, or whose handler is a CALL ON HALT (halts wait while it runs) that recurses.
class TRexxStackLimit {
 public:
  // What is left for the interpreter to raise HALT in and unwind the calls.
  static constexpr std::size_t kReserve = 256 * 1024;
  // How much further down a procedure that traps HALT is halted again.
  static constexpr std::size_t kHaltAgain = 32 * 1024;

  TRexxStackLimit();
  ~TRexxStackLimit();
  TRexxStackLimit(const TRexxStackLimit&) = delete;
  TRexxStackLimit& operator=(const TRexxStackLimit&) = delete;
};
