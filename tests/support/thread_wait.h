#pragma once
// For tests that must act while another thread of the test sleeps in a semaphore wait:
// the kernel's id of a thread, and whether that thread sleeps in a named-object wait now.

#include <sys/types.h>

namespace testing_support {

// The kernel's id of the calling thread.
pid_t CurrentThreadId();

// True while thread `tid` of this process sleeps in a wait on a futex shared between
// processes, the kind every event, mutex and muxwait wait makes. Private futexes (C++
// mutexes, the sanitizers' own locks) do not count, so a thread that is still on its way
// into the wait is never taken for one that has begun it.
bool SleepsOnSharedFutex(pid_t tid);

}  // namespace testing_support
