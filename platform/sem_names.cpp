// Semaphore names: the prefix \SEM32\ in any case, no control characters nor <>:"|?*,
// at most 255 bytes; compared and hashed with ASCII letters folded to upper case.

#include "platform/sem_names.h"

#include <cstring>

namespace os2::sem {

namespace {

constexpr std::string_view kPrefix = "\\SEM32\\";
constexpr std::size_t kLongestName = 255;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

APIRET CheckName(std::string_view name) {
  if (name.size() > kLongestName || name.size() <= kPrefix.size()) return ERROR_INVALID_NAME;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (Upper(name[i]) != kPrefix[i]) return ERROR_INVALID_NAME;
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("<>:\"|?*", c) != nullptr) return ERROR_INVALID_NAME;
  }
  return NO_ERROR;
}

std::uint32_t HashName(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(Upper(c));
    hash *= 16777619u;
  }
  return hash;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace os2::sem
