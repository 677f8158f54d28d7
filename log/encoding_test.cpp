// Counting and cutting by characters: one byte each in code page 866; in UTF-8 a
// well-formed sequence is one character and a stray byte one of its own, so no cut splits
// a sequence.

#include "log/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CountCase {
  const char* Name;
  std::string Text;
  TEncoding Encoding;
  std::size_t Characters;
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.Name; }

class CharacterCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(CharacterCounts, CountTheCharacters) {
  EXPECT_EQ(CharacterCount(GetParam().Text, GetParam().Encoding), GetParam().Characters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterCounts,
    ::testing::Values(CountCase{"AsciiInUtf8", "abc", encUtf8, 3},
                      CountCase{"CyrillicInUtf8", "Выход.", encUtf8, 6},
                      CountCase{"CyrillicBytesInCp866", "Выход.", encCp866, 11},
                      CountCase{"FourByteSequence", "a\xF0\x9F\x98\x80" "b", encUtf8, 3},
                      CountCase{"Cp866BytesInUtf8CountOneEach", "\x8F\xE0\xA8", encUtf8, 3},
                      CountCase{"LeadWithoutContinuation", "\xD0" "A", encUtf8, 2},
                      CountCase{"SequenceCutByTheEnd", "a\xE2\x82", encUtf8, 3}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.Name); });

TEST(Characters, FirstAndLastNeverSplitASequence) {
  const std::string text = "аб\xFF" "в";  // two letters, a stray byte, a letter
  EXPECT_EQ(FirstCharacters(text, 1, encUtf8), "а");
  EXPECT_EQ(FirstCharacters(text, 3, encUtf8), "аб\xFF");
  EXPECT_EQ(FirstCharacters(text, 10, encUtf8), text);
  EXPECT_EQ(LastCharacters(text, 2, encUtf8), "\xFF" "в");
  EXPECT_EQ(LastCharacters(text, 10, encUtf8), text);
  EXPECT_EQ(FirstCharacters(text, 1, encCp866), "\xD0");
  EXPECT_EQ(LastCharacters(text, 1, encCp866), "\xB2");
}

}  // namespace
