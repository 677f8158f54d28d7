// Code page 866 and UTF-8, both ways, over the whole code page: ASCII stays, the 128 bytes
// above it are the Russian alphabet, the box-drawing and block characters, Ё ё Є є Ї ї Ў
// ў and the signs ° ∙ · √ № ¤ ■ and the no-break space. A character outside the code page
// becomes '?'.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "log/encoding.h"

namespace {

// The characters of the bytes 0x80 to 0xFF, in byte order.
constexpr std::array<std::uint16_t, 128> kUpperHalf = {
    // 0x80: А .. П
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F,
    // 0x90: Р .. Я
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C,
    0x042D, 0x042E, 0x042F,
    // 0xA0: а .. п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D,
    0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567,
    // 0xD0: box drawing, then blocks
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580,
    // 0xE0: р .. я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C,
    0x044D, 0x044E, 0x044F,
    // 0xF0: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ and the no-break space
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116,
    0x00A4, 0x25A0, 0x00A0,
};

char Cp866Of(std::uint32_t code) {
  if (code < 0x80) return static_cast<char>(code);
  const auto found = std::find(kUpperHalf.begin(), kUpperHalf.end(), code);
  return found == kUpperHalf.end() ? '?' : static_cast<char>(0x80 + (found - kUpperHalf.begin()));
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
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
    AppendUtf8(result, byte < 0x80 ? byte : kUpperHalf[byte - 0x80]);
  }
  return result;
}
