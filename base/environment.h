#pragma once
// ReadEnvironment: the five environment variables that change settings (Treshold,
// SaveEvents, DefaultFlagMode, ScreenOut, LogOut), found by name in any case. Runs once
// on the main thread, before the command line is read. And what the TARVONEL_* variables
// of the Linux settings share: their value, and the refusal of a value they do not know.

#include <initializer_list>
#include <string_view>

void ReadEnvironment();

// The value of a TARVONEL_* variable (its name exact); null when it is absent or empty,
// which changes nothing.
const char* TarvonelVariable(const char* name);
// Whether two values are the same word, ASCII letters compared in any case.
bool SameNoCase(std::string_view a, std::string_view b);
// One line on standard error, "tarvonel: NAME="value" is not known; use <known>", and
// false, for the caller to end the program with.
bool RefuseValue(const char* name, const char* value, const char* known);
// Which of words a TARVONEL_* variable names, in any case: 0 also when it is absent or
// empty (the first word is the default); -1 after RefuseValue for any other value.
int ChosenWord(const char* name, std::initializer_list<const char*> words);
