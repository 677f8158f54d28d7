#pragma once
// The one program-wide log file. One lock serialises opening, closing and writing, so no
// line ever goes to a closed file. Nothing here reports anything.

#include <string>
#include <string_view>

void StartLogFile(const std::string& name);
void OpenLogFile();
void CloseLogFile();
void WriteLogFile(std::string_view line);
bool LogFileIsOpen();
