// TARVONEL_FUTEX_WAITV and the muxwait attributes it gives.

#include "base/futex_waitv.h"

#include "base/environment.h"

// Maps the position of the word found in the environment to a process-wide choice, which becomes
// attribute bits only when a muxwait's attributes are asked for.
TFutexWaitv FutexWaitv = TFutexWaitv::Auto;

bool ReadFutexWaitv() {
  const int chosen = ChosenWord("TARVONEL_FUTEX_WAITV", {"auto", "off"});
  if (chosen < 0) return false;
  FutexWaitv = chosen == 0 ? TFutexWaitv::Auto : TFutexWaitv::Off;
  return true;
}

os2::ULONG WaitAnyAttributes() {
  return os2::DCMW_WAIT_ANY | (FutexWaitv == TFutexWaitv::Off ? os2::DCMW_NO_FUTEX_WAITV : 0);
}
