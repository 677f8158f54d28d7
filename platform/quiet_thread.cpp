// Threads of the platform's own, started with every signal blocked.

#include "platform/quiet_thread.h"

#include <signal.h>

#include <cerrno>

namespace os2 {

// Blocks all signals in the caller around pthread_create, because a new thread inherits its
// creator's mask; blocking them inside run would leave a gap at its start.
APIRET StartQuietThread(void* (*run)(void*), void* argument, pthread_t* thread, TThreadEnd end,
                        std::size_t stackSize) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (end == TThreadEnd::Detached) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
  const int error = pthread_create(thread, &attributes, run, argument);
  pthread_attr_destroy(&attributes);
  // Reached on failure too, so the caller always gets its own mask back.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error == 0) return NO_ERROR;
  // pthread_create returns its error number instead of setting errno.
  return error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : FromErrno(error);
}

}  // namespace os2
