// The stack limit of a REXX run: a trip wire whose handler sets the interpreter's halt
// flag for the calling thread, laid again further down after each trip, and the way out
// of the interpreter below the last one.

#define INCL_REXXSAA
#include "rexx/stack_limit.h"

#include <rexxsaa.h>

#include "platform/os2.h"

namespace {

// RexxSetHalt only stores the flag in the calling thread's interpreter state, which a
// signal handler may do; the process and thread it names are taken beforehand.
thread_local os2::PID HaltProcess = 0;
thread_local os2::TID HaltThread = 0;

void HaltThisThread() { RexxSetHalt(static_cast<LONG>(HaltProcess), static_cast<LONG>(HaltThread)); }

}  // namespace

TRexxStackLimit::TRexxStackLimit(sigjmp_buf* wayOut) {
  HaltProcess = os2::DosCurrentProcessId();
  HaltThread = os2::DosCurrentThreadId();
  // A thread too deep in its stack already runs the procedure without the wire.
  if (os2::ArmStackTripWire(kReserve, HaltThisThread, kHaltAgain)) {
    os2::SetStackTripWayOut(wayOut, reinterpret_cast<const void*>(&RexxStart));
  }
}

TRexxStackLimit::~TRexxStackLimit() { os2::DisarmStackTripWire(); }
