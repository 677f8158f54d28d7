// Counting and cutting texts by characters in code page 866 and in UTF-8.

#include "log/encoding.h"

namespace {

// Bytes of the character that starts at text[at].
std::size_t CharacterLength(std::string_view text, std::size_t at, TEncoding encoding) {
  if (encoding == encCp866) return 1;
  const std::size_t length = Utf8SequenceLength(text, at);
  // A byte that starts no well-formed sequence still counts as one character, so the loops in
  // CharacterCount and FirstCharacters move forward on every pass.
  return length == 0 ? 1 : length;
}

}  // namespace

// The caller must pass at < text.size(), since the lead byte is read before any length check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead < 0x80) length = 1;
  else if ((lead & 0xE0) == 0xC0) length = 2;
  else if ((lead & 0xF0) == 0xE0) length = 3;
  else if ((lead & 0xF8) == 0xF0) length = 4;
  // A continuation byte in lead position (0x80 to 0xBF) matches no pattern above and leaves length
  // at 0. The size test must precede the loop, which would otherwise read past the end on a cut
  // sequence.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::size_t CharacterCount(std::string_view text, TEncoding encoding) {
  if (encoding == encCp866) return text.size();
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at, encoding)) ++count;
  return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count, TEncoding encoding) {
  if (encoding == encCp866) return text.substr(0, count);
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) at += CharacterLength(text, at, encoding);
  return text.substr(0, at);
}

std::string_view LastCharacters(std::string_view text, std::size_t count, TEncoding encoding) {
  const std::size_t total = CharacterCount(text, encoding);
  if (total <= count) return text;
  // The cut is found by walking from the front, so it falls on the same boundaries CharacterCount
  // used. With 4 characters and count 2, the bytes of the first 2 are skipped.
  const std::size_t skipped = FirstCharacters(text, total - count, encoding).size();
  return text.substr(skipped);
}
