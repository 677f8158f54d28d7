#pragma once
// The service manager that started this process (systemd), reached through the socket
// that NOTIFY_SOCKET names. Without NOTIFY_SOCKET every call does nothing. Thread-safe;
// the daemon calls it from its main thread only.

#include <string>

namespace os2 {

// Sends one state to the service manager: "READY=1", "STATUS=text", "STOPPING=1",
// "WATCHDOG=1". Failures are not reported: the daemon runs on as it would without it.
void ServiceNotify(const std::string& state);
// True when the service manager watches this process (WATCHDOG_USEC set, and WATCHDOG_PID,
// when set, naming this process): then it wants "WATCHDOG=1" regularly.
bool ServiceWatchdogRequested();

}  // namespace os2
