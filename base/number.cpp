// Number syntax shared by the command line, the event headers and the commands.

#include "base/number.h"

// Both parsers build the number digit by digit in 64 bits and store it only after the whole text
// has passed, so a refused text leaves the caller's value as it was. The signed one settles
// blanks, sign and base first, then gathers a magnitude and applies the sign last.
bool ParseNumber(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      magnitude = magnitude * 16 + digit;
      // Checked after every digit, so the magnitude cannot outgrow 64 bits however long the text
      // is.
      if (magnitude > 0xFFFFFFFFull) return false;
    }
  } else {
    if (i == text.size()) return false;
    // -2147483648 is the one decimal whose magnitude lies beyond the positive range.
    const std::uint64_t largest = negative ? 2147483648ull : 2147483647ull;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return false;
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > largest) return false;
    }
  }
  const auto pattern = static_cast<std::uint32_t>(magnitude);
  // Negating the unsigned pattern avoids signed overflow: 0x80000000 is its own negative and gives
  // -2147483648, while -$1 becomes 0xFFFFFFFF, which is -1.
  value = static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  return true;
}

bool ParseDecimal(std::string_view text, std::uint64_t most, std::uint64_t& value) {
  if (text.empty()) return false;
  std::uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<std::uint64_t>(c - '0');
    if (result > most) return false;
  }
  value = result;
  return true;
}
