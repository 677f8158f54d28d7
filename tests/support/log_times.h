#pragma once
// Test helper: log lines carry the time of day they were written at. To compare them byte
// for byte, a test gives every line the time it expects: each "HH:MM:SS [" (the time
// field and the opening of the thread ordinal) is replaced by that time.

#include <cctype>
#include <string>
#include <string_view>

namespace testing_support {

inline std::string LogTimesAs(std::string_view time, std::string text) {
  const auto digit = [&](std::size_t at) { return std::isdigit(static_cast<unsigned char>(text[at])) != 0; };
  for (std::size_t at = 0; at + 10 <= text.size(); ++at) {
    if (digit(at) && digit(at + 1) && text[at + 2] == ':' && digit(at + 3) && digit(at + 4) && text[at + 5] == ':' &&
        digit(at + 6) && digit(at + 7) && text[at + 8] == ' ' && text[at + 9] == '[') {
      text.replace(at, 8, time);
      at += 9;
    }
  }
  return text;
}

}  // namespace testing_support
