// FormatText: each conversion rule, widths and fill, cell selection, the 255 cut and a
// format that stops inside a conversion.

#include "log/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "log/messages.h"

namespace {

// Runs a table of formats and cells through FormatText and compares the whole result, one row per
// rule. The rows go through Format, which leaves the encoding at its default of code page 866, so
// there one byte is one character. The tests after the table call FormatText directly to choose
// UTF-8, to pass texts that depend on the encoding, or to fill a real catalogue message. Text
// cells are views, so the strings behind them must live until the call returns.
struct FormatCase {
  const char* Name;
  std::string Format;
  std::vector<TArg> Args;
  std::string Expected;
};
// GoogleTest finds this by argument-dependent lookup, so a failing row is shown by its name and
// not as a dump of the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.Name; }

// The span only borrows the vector's cells, which is enough because FormatText returns a string of
// its own.
std::string Format(const std::string& format, const std::vector<TArg>& args) {
  return FormatText(format, TArgs(args.data(), args.size()));
}

class FormatRules : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatRules, GiveTheExpectedText) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Format(c.Format, c.Args), c.Expected);
}

// It has static lifetime because a cell keeps only a view; a temporary built inside a row would be
// gone when the test runs. Two of them make 400 characters, so the second is cut after 55.
const std::string kLong200(200, 'a');

// The names become parts of test names, so they must be unique and hold no blanks. A selection
// moves the cell position for what follows: "%2#%d %d" over 1, 2, 3, 4 starts at cell 2 and goes
// on to cell 3, giving "3 4". A width is also a maximum: "[%3s]" with "abcdef" keeps "def", and
// the minus keeps "abc".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRules,
    ::testing::Values(
        FormatCase{"PlainText", "no conversions", {}, "no conversions"},
        FormatCase{"Decimal", "%d and %d", {42, -5}, "42 and -5"},
        FormatCase{"DecimalExtremes", "%d %d", {INT32_MIN, INT32_MAX}, "-2147483648 2147483647"},
        FormatCase{"String", "[%s]", {"BACKUP"}, "[BACKUP]"},
        FormatCase{"NullString", "[%s]", {static_cast<const char*>(nullptr)}, "[]"},
        FormatCase{"UpperCaseConversions", "%D %S %X %C", {7, "x", 255, 66}, "7 x FF B"},
        FormatCase{"DoublePercent", "100%% of %d%%", {3}, "100% of 3%"},
        FormatCase{"HexUnsignedUpperCase", "%x %x %x", {0, 0xBEEF, -1}, "0 BEEF FFFFFFFF"},
        FormatCase{"CharacterFromLowByte", "%c%c", {65, 0x142}, "AB"},
        FormatCase{"WidthFillsOnTheLeft", "[%5d]", {42}, "[   42]"},
        FormatCase{"MinusFillsOnTheRight", "[%-5d]", {42}, "[42   ]"},
        FormatCase{"ZeroFill", "[%05d]", {42}, "[00042]"},
        FormatCase{"ZeroAfterMinusIsOnlyADigit", "[%-05d]", {42}, "[42   ]"},
        FormatCase{"ZeroFillOfAString", "[%04s]", {"ab"}, "[00ab]"},
        FormatCase{"ZeroWidthCopiesWhole", "[%0d]", {12345}, "[12345]"},
        FormatCase{"MinusWithoutWidthCopiesWhole", "[%-s]", {"abc"}, "[abc]"},
        FormatCase{"RightJustifiedCutKeepsTheEnd", "[%3s]", {"abcdef"}, "[def]"},
        FormatCase{"LeftJustifiedCutKeepsTheStart", "[%-3s]", {"abcdef"}, "[abc]"},
        FormatCase{"NumberCutToItsWidth", "[%2d]", {12345}, "[45]"},
        FormatCase{"CellSelection", "%1#%s %0#%s", {"a", "b"}, "b a"},
        FormatCase{"SelectionThenOnward", "%2#%d %d", {1, 2, 3, 4}, "3 4"},
        FormatCase{"SelectionWithoutWidthIsCellZero", "%d %#%d", {5, 6}, "5 5"},
        FormatCase{"UnknownConversionConsumesACell", "%y%d", {1, 2}, "2"},
        FormatCase{"UnknownConversionWithWidth", "%-7q%s", {"skipped", "taken"}, "taken"},
        FormatCase{"MissingCellsReadAsZeroAndEmpty", "%d [%s]", {}, "0 []"},
        FormatCase{"StringCellReadAsNumber", "%d", {"text"}, "0"},
        FormatCase{"TrailingPercentIsLost", "abc%", {}, "abc"},
        FormatCase{"TrailingWidthIsLost", "abc%-12", {}, "abc"},
        FormatCase{"TrailingZeroFlagIsLost", "abc%0", {}, "abc"},
        FormatCase{"TwoLongStringsGiveExactly255", "%s%s", {kLong200, kLong200}, std::string(255, 'a')},
        FormatCase{"LongFormatCutAt255", std::string(300, 'b'), {}, std::string(255, 'b')},
        FormatCase{"RestOfFormatDroppedAtTheLimit", std::string(255, 'c') + "%s tail", {"more"},
                   std::string(255, 'c')},
        FormatCase{"FillCutAtTheLimit", std::string(250, 'd') + "%20s", {"x"},
                   std::string(250, 'd') + std::string(5, ' ')},
        FormatCase{"WidthAbove255IsCutTo255", "%300d", {1}, std::string(254, ' ') + "1"},
        FormatCase{"BytesPassUnchanged", "\x80\xFF %s", {"\xAF\x70"}, "\x80\xFF \xAF\x70"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.Name); });

// Repeats a whole string because a Russian letter takes two bytes in UTF-8, which the fill
// constructor of std::string cannot repeat.
std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// In UTF-8 the limit and the widths count characters, so a Russian text is cut where its
// code page 866 form is, and never inside a letter.
TEST(FormatText, Utf8CountsCharacters) {
  const std::vector<TArg> none;
  // 300 letters are 600 bytes; the result keeps 255 letters, which are 510 bytes.
  EXPECT_EQ(FormatText(Repeated("я", 300), none, encUtf8), Repeated("я", 255));
  const std::vector<TArg> word{"абвгд"};
  // Five letters in ten bytes: width 3 keeps the last three letters, six bytes. Counting bytes
  // would cut through a letter.
  EXPECT_EQ(FormatText("[%3s]", word, encUtf8), "[вгд]");
  EXPECT_EQ(FormatText("[%-2s]", word, encUtf8), "[аб]");
  const std::vector<TArg> shortWord{"аб"};
  // Two letters in a width of 4 need two blanks. Counted as four bytes they would get none.
  EXPECT_EQ(FormatText("[%4s]", shortWord, encUtf8), "[  аб]");
  // A text that is no UTF-8 counts byte by byte, as in code page 866.
  const std::string cp866(300, '\xA0');
  // 0xA0 can only continue a UTF-8 character, never begin one, so no byte of this text forms a
  // letter.
  const std::vector<TArg> foreign{cp866};
  EXPECT_EQ(FormatText("%s", foreign, encUtf8), std::string(255, '\xA0'));
}

TEST(FormatText, CatalogueTextInAnArgumentFollowsTheEncoding) {
  // A named object, because the cell stores its address and calls it only while the format is
  // being filled.
  const TCatalogueText phrase = [](TEncoding encoding) { return encoding == encUtf8 ? std::string("utf-8") : "cp866"; };
  const std::vector<TArg> args{phrase, "user"};
  EXPECT_EQ(FormatText("[%s] %s", args, encUtf8), "[utf-8] user");
  EXPECT_EQ(FormatText("[%s] %s", args, encCp866), "[cp866] user");
  // The width applies to the text after it was made for the encoding: "cp866" cut to 3 keeps
  // "866".
  EXPECT_EQ(FormatText("[%3s]", args, encCp866), "[866]");
}

TEST(FormatText, FillsACatalogueText) {
  const TArg args[] = {3, "BACKUP"};
  EXPECT_EQ(FormatText(MessageText(str_ExecutingEvent), args),
            ToCp866("Гpуппа 3 - Выполняется событие BACKUP."));
}

}  // namespace
