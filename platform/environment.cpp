// Environment variables looked up without regard to the case of ASCII letters, as the
// settings read them.

#include <unistd.h>

#include <cstring>

#include "platform/os2.h"

namespace os2 {
namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const char* ScanEnvNoCase(const char* name) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) return nullptr;
  const std::size_t length = std::strlen(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    std::size_t i = 0;
    while (i < length && text[i] != '\0' && AsciiUpper(text[i]) == AsciiUpper(name[i])) ++i;
    if (i == length && text[i] == '=') return text + length + 1;
  }
  return nullptr;
}

}  // namespace os2
