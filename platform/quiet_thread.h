#pragma once
// A thread of the platform's own (a reader, a reaper, a watch: no ordinal, never a TThread)
// that takes no signal. It is made with every signal blocked, so it starts with all of them
// blocked and never runs a handler meant for the daemon's threads.

#include <pthread.h>

#include <cstddef>

#include "platform/os2.h"

namespace os2 {

enum class TThreadEnd { Joined, Detached };

// Starts run(argument); stackSize 0 takes the default. NO_ERROR with *thread; else
// ERROR_NOT_ENOUGH_MEMORY when there is no room for one more thread (a task limit, no
// memory for its stack), or the nearest code.
APIRET StartQuietThread(void* (*run)(void*), void* argument, pthread_t* thread, TThreadEnd end,
                        std::size_t stackSize = 0);

}  // namespace os2
