#pragma once
// The calling thread's side of the interpreter, for the runner in rexx.cpp: its
// registration of the six external functions (RegisterRexxFunctions, in rexx.h) and the
// release of the state Regina keeps for the thread.

// Regina keeps a thread's state from one RexxStart to the next, and in that state every
// later run of the thread fails the host commands of its initial environment with
// RXSUBCOM_NOTREG (30). Called after each run, so that every run starts on a fresh
// state; the release drops the thread's registrations too, so the next run registers again.
void ReleaseRexxThreadState();
