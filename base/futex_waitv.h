#pragma once
// How the daemon's muxwaits sleep, chosen by TARVONEL_FUTEX_WAITV: "auto" (also when unset
// or empty) uses the kernel's vectored futex wait where the kernel has it (Linux 5.16 on);
// "off" never does, as on an older kernel. Read once at start, on the main thread; the
// muxwaits learn it from the attributes they are created with.

#include "platform/os2.h"

enum class TFutexWaitv { Auto, Off };

extern TFutexWaitv FutexWaitv;

// Sets FutexWaitv from TARVONEL_FUTEX_WAITV (the value in any letter case). False for any
// other value, after a line on standard error that names it.
bool ReadFutexWaitv();

// The attributes of a DCMW_WAIT_ANY muxwait of the daemon: the wait mode and the way of
// sleeping that FutexWaitv says.
os2::ULONG WaitAnyAttributes();
