// TARVONEL_FUTEX_WAITV and the muxwait attributes it gives.

#include "base/futex_waitv.h"

#include "base/environment.h"

TFutexWaitv FutexWaitv = TFutexWaitv::Auto;

bool ReadFutexWaitv() {
  const char* value = TarvonelVariable("TARVONEL_FUTEX_WAITV");
  if (value == nullptr || SameNoCase(value, "auto")) {
    FutexWaitv = TFutexWaitv::Auto;
    return true;
  }
  if (SameNoCase(value, "off")) {
    FutexWaitv = TFutexWaitv::Off;
    return true;
  }
  return RefuseValue("TARVONEL_FUTEX_WAITV", value, "auto or off");
}

os2::ULONG WaitAnyAttributes() {
  return os2::DCMW_WAIT_ANY | (FutexWaitv == TFutexWaitv::Off ? os2::DCMW_NO_FUTEX_WAITV : 0);
}
