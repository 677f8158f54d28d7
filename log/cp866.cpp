// UTF-8 to code page 866 for the catalogue's texts: ASCII stays, the Russian alphabet
// (with Ё and ё) maps to its code page 866 bytes, anything else becomes '?'. And back, for
// readers that need UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "log/encoding.h"

namespace {

char Cp866Of(std::uint32_t code) {
  if (code < 0x80) return static_cast<char>(code);
  if (code >= 0x410 && code <= 0x43F) return static_cast<char>(0x80 + (code - 0x410));  // А..п
  if (code >= 0x440 && code <= 0x44F) return static_cast<char>(0xE0 + (code - 0x440));  // р..я
  if (code == 0x401) return static_cast<char>(0xF0);                                   // Ё
  if (code == 0x451) return static_cast<char>(0xF1);                                   // ё
  return '?';
}

// The character of a code page 866 byte of the Russian alphabet; 0 for any other byte.
std::uint32_t CodeOfCp866(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0xAF) return 0x410 + (byte - 0x80);  // А..п
  if (byte >= 0xE0 && byte <= 0xEF) return 0x440 + (byte - 0xE0);  // р..я
  if (byte == 0xF0) return 0x401;                                  // Ё
  if (byte == 0xF1) return 0x451;                                  // ё
  return 0;
}

}  // namespace

std::string ToCp866(std::string_view utf8) {
  std::string result;
  result.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t length = Utf8SequenceLength(utf8, i);
    if (length == 0) {
      result += '?';
      ++i;
      continue;
    }
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    result += Cp866Of(code);
    i += length;
  }
  return result;
}

std::string FromCp866(std::string_view cp866) {
  std::string result;
  result.reserve(cp866.size() * 2);
  for (const char c : cp866) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      result += c;
      continue;
    }
    const std::uint32_t code = CodeOfCp866(byte);
    if (code == 0) {
      result += "\xEF\xBF\xBD";
      continue;
    }
    result += static_cast<char>(0xC0 | (code >> 6));
    result += static_cast<char>(0x80 | (code & 0x3F));
  }
  return result;
}
