// The daemon's notices to the service manager.

#include "core/service_notice.h"

#include <string>

#include "platform/service.h"

TServiceNotice::TServiceNotice() : WatchdogRequested(os2::ServiceWatchdogRequested()) {}

// The titles are ASCII, the same in every charset.
void TServiceNotice::Stage(const char* title) const { os2::ServiceNotify(std::string("STATUS=") + title); }

void TServiceNotice::Ready() const { os2::ServiceNotify("READY=1"); }

void TServiceNotice::Reloading() const { os2::ServiceNotify("RELOADING=1\nSTATUS=Tarvonel, Reload"); }

void TServiceNotice::Reloaded(const std::string& outcome) const {
  os2::ServiceNotify("READY=1\nSTATUS=Tarvonel, Wait; " + outcome);
}

void TServiceNotice::Stopping() const { os2::ServiceNotify("STOPPING=1"); }

void TServiceNotice::Alive() const {
  if (WatchdogRequested) os2::ServiceNotify("WATCHDOG=1");
}
