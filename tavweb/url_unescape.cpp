// One pass, reading ahead of writing.

#include "tavweb/url_unescape.h"

namespace {

// Decodes %HH sequences within the buffer itself; a decoded byte is not looked at again, so
// "%2541" becomes "%41" and not "A".
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t UnescapeUrl(char* text) {
  std::size_t out = 0;
  for (std::size_t in = 0; text[in] != '\0';) {
    // The order matters: text[in + 2] is read only once text[in + 1] is known not to be the end.
    if (text[in] == '%' && text[in + 1] != '\0' && text[in + 2] != '\0') {
      const int high = HexValue(text[in + 1]);
      const int low = HexValue(text[in + 2]);
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        text[out++] = static_cast<char>(high * 16 + low);
        in += 3;
        continue;
      }
    }
    text[out++] = text[in++];
  }
  text[out] = '\0';
  return out;
}
