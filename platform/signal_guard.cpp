// Saving and restoring the signal actions that the interpreter changes.

#include "platform/signal_guard.h"

#include <signal.h>

#include <array>
#include <mutex>

namespace {

constexpr std::array<int, 4> kTouchedSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

std::mutex GuardLock;
std::size_t GuardsHeld = 0;                                    // guarded by GuardLock
std::array<struct sigaction, kTouchedSignals.size()> Saved{};  // guarded by GuardLock

}  // namespace

TRexxSignalGuard::TRexxSignalGuard() {
  std::lock_guard<std::mutex> hold(GuardLock);
  if (GuardsHeld++ > 0) return;
  for (std::size_t i = 0; i < kTouchedSignals.size(); ++i) sigaction(kTouchedSignals[i], nullptr, &Saved[i]);
}

TRexxSignalGuard::~TRexxSignalGuard() {
  std::lock_guard<std::mutex> hold(GuardLock);
  if (--GuardsHeld > 0) return;
  for (std::size_t i = 0; i < kTouchedSignals.size(); ++i) sigaction(kTouchedSignals[i], &Saved[i], nullptr);
}
