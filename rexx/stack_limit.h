#pragma once
// TRexxStackLimit: ends a procedure that recurses without end while its thread still has
// stack left. The interpreter has no depth limit of its own, so such a procedure would
// overflow the stack and take the whole daemon with it.

#include <setjmp.h>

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
// is spent lets that halt end the procedure. One that no halt can stop (its handler sets
// the trap again every time, or is a CALL ON HALT, during which halts wait) would then
// overflow the stack and kill the daemon. As the last resort, a few pages above the end
// of the stack, the run is left: at the first of those pages that the interpreter's own
// code touches, the fault handler jumps back to the caller's sigsetjmp, past every frame
// of the interpreter. Never from inside the C library, whose allocator may hold its
// arena's lock then.
// NOTE: the interpreter's state of this thread is left in the middle of a call. The
// caller gives all of it up at once (ReginaCleanup) and the next run on the thread
// starts afresh; a lock of the interpreter's own held at that moment would stay held.
// That is only ever risked where the alternative is the death of the daemon.
class TRexxStackLimit {
 public:
  // What is left for the interpreter to raise HALT in and unwind the calls.
  static constexpr std::size_t kReserve = 256 * 1024;
  // How much further down a procedure that traps HALT is halted again.
  static constexpr std::size_t kHaltAgain = 32 * 1024;

  // wayOut: set by the caller's sigsetjmp before RexxStart, the last resort jumps there.
  explicit TRexxStackLimit(sigjmp_buf* wayOut);
  ~TRexxStackLimit();
  TRexxStackLimit(const TRexxStackLimit&) = delete;
  TRexxStackLimit& operator=(const TRexxStackLimit&) = delete;
};
