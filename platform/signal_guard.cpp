// Saving and restoring the signal actions that the interpreter changes.

#include "platform/signal_guard.h"

#include <signal.h>

#include <array>

#include "platform/thread_annotations.h"

namespace {

// A count of live guards, shared by all threads under one lock, decides which constructor fills
// the single table of saved actions and which destructor writes it back.
constexpr std::array<int, 4> kTouchedSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

TMutex GuardLock;
std::size_t GuardsHeld GUARDED_BY(GuardLock) = 0;
std::array<struct sigaction, kTouchedSignals.size()> Saved GUARDED_BY(GuardLock) = {};

}  // namespace

TRexxSignalGuard::TRexxSignalGuard() {
  TLock hold(GuardLock);
  // A second guard (count 1 to 2) must not save: the actions may already be the interpreter's.
  if (GuardsHeld++ > 0) return;
  for (std::size_t i = 0; i < kTouchedSignals.size(); ++i) sigaction(kTouchedSignals[i], nullptr, &Saved[i]);
}

TRexxSignalGuard::~TRexxSignalGuard() {
  TLock hold(GuardLock);
  if (--GuardsHeld > 0) return;
  // Still under the lock, so that a new first guard cannot save half-restored actions.
  for (std::size_t i = 0; i < kTouchedSignals.size(); ++i) sigaction(kTouchedSignals[i], &Saved[i], nullptr);
}
