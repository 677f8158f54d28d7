// The service manager through libsystemd's notification calls.

#include "platform/service.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

namespace os2 {

void ServiceNotify(const std::string& state) {
  // The variables stay in the environment: every state of the daemon's life needs them.
  sd_notify(0, state.c_str());
}

bool ServiceWatchdogRequested() {
  std::uint64_t interval = 0;
  return sd_watchdog_enabled(0, &interval) > 0;
}

}  // namespace os2
