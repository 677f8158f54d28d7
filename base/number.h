#pragma once
// The number syntax of settings, event headers and commands: optional leading blanks, an
// optional sign, then decimal digits (the range of a signed 32-bit number) or "$" and
// hexadecimal digits taken as a 32-bit pattern ($FFFFFFFF is -1). Nothing may follow;
// empty is no number.

#include <cstdint>
#include <string_view>

bool ParseNumber(std::string_view text, std::int32_t& value);

// The tools' plain counts (a port, a time-out, a number of starts): decimal digits alone,
// no blank, sign or "$", at most most. False, and value untouched, for anything else.
bool ParseDecimal(std::string_view text, std::uint64_t most, std::uint64_t& value);
