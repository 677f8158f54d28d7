#pragma once
// Running REXX code from memory on the Regina interpreter: inline procedures of command
// blocks and the conditions of EVALUATE events. Both register the six external
// functions in the calling thread before its first call, since Regina knows a function
// only in the thread that registered it.

#include <cstddef>
#include <cstdint>
#include <string>

enum TRexxType : std::uint8_t { rexx_Event, rexx_Procedure };

// source: the stored procedure text (lines with CR LF, NUL-terminated).
// Returns RexxStart's value: 0 when the procedure ran to its end.
std::int32_t RunRexx(const std::string& eventName, const char* source, const std::string& argument,
                     std::string& result, std::size_t maxResult, TRexxType kind);
std::int32_t EvaluateRexx(const std::string& eventName, const std::string& condition,
                          const std::string& argument, std::string& result, std::size_t maxResult);
// Registers TavRexxTest, TavOpenLogFile, TavCloseLogFile, TavSetGlobalVar,
// TavGetGlobalVar and TavEcho for the calling thread (once per thread).
void RegisterRexxFunctions();
