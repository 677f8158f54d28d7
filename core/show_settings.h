#pragma once
// ShowSettings: one str_VariableValue line per setting, in the order of the option table,
// written once the settings and the log file are in place.

#include <string>

#include "core/command_line.h"

// The value of the option's variable as the settings lines show it: a string unchanged,
// a number in decimal, "true" or "false", the characters of a set in ascending code order.
std::string SettingValueText(const OptionEntry& entry);

void ShowSettings();
