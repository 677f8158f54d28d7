#pragma once
// ReadEnvironment: the five environment variables that change settings (Treshold,
// SaveEvents, DefaultFlagMode, ScreenOut, LogOut), found by name in any case. Runs once
// on the main thread, before the command line is read.

void ReadEnvironment();
