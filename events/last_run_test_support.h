#pragma once
// Test helper: the bytes of a last-run file, built by hand.

#include <cstdint>
#include <string>

namespace testing_support {

// A 32-bit number as the file stores it, lowest byte first.
inline std::string Int32Bytes(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
          static_cast<char>(bits >> 24)};
}

// One record: the name's length, the name, the minute of its last run.
inline std::string Record(const std::string& name, std::int32_t minutes) {
  return static_cast<char>(name.size()) + name + Int32Bytes(minutes);
}

}  // namespace testing_support
