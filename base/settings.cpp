// The settings and their defaults.

#include "base/settings.h"

namespace {
constexpr std::string_view kSeverities = "!#%*+:";
}

TCharSet CharSetOf(std::string_view characters) {
  TCharSet set;
  for (unsigned char c : characters) set.set(c);
  return set;
}

std::string SaveEvents;
bool PreProcess;
std::int32_t Treshold;
TCharSet ScreenOut;
TCharSet LogOut;
std::string Config;
bool Debug;
std::string Log;
bool UsePM;
std::int32_t MaxRexxProcSize;
bool ExternalSessions;
std::int32_t MaxThreadIdleTime;

void ResetSettings() {
  SaveEvents = "\\events.las";
  PreProcess = false;
  Treshold = 180;
  ScreenOut = CharSetOf(kSeverities);
  LogOut = CharSetOf(kSeverities);
  Config = "events.tav";
  Debug = false;
  Log.clear();
  UsePM = false;
  MaxRexxProcSize = 4096;
  ExternalSessions = false;
  MaxThreadIdleTime = 21600;
}

namespace {
// The defaults are in force before main runs, so that nothing can see them unset.
const bool kDefaultsSet = (ResetSettings(), true);
}
