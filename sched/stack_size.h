#pragma once
// The stack size that every scheduler thread (watchers, group threads, the watchdog's
// test thread) asks for when it is created; the platform raises a request below its own
// floor.

#include "platform/os2.h"

inline constexpr os2::ULONG kStackSize = 20480;
