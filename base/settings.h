#pragma once
// The daemon's twelve settings, program-wide. They hold their defaults at start, are set
// once on the main thread (environment, then command line) and only read afterwards, so
// every thread reads them without a lock.

#include <bitset>
#include <cstdint>
#include <string>

using TCharSet = std::bitset<256>;

TCharSet CharSetOf(std::string_view characters);

extern std::string SaveEvents;
extern bool PreProcess;
extern std::int32_t Treshold;
extern TCharSet ScreenOut;
extern TCharSet LogOut;
extern std::string Config;
extern bool Debug;
extern std::string Log;
extern bool UsePM;
extern std::int32_t MaxRexxProcSize;
extern bool ExternalSessions;
extern std::int32_t MaxThreadIdleTime;

// Puts every setting back to its default (tests; the program starts with them).
void ResetSettings();
