// The number syntax: signs, both bases, the limits of a 32-bit number and what may not
// surround a number.

#include "base/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>

namespace {

// Checks the two parsers against tables of texts, where an empty optional means that the text must
// be refused. The signed parser runs as a parameterised suite, one test per row. The plain one
// loops over a local table inside a single test and names the failing row by its text.
struct NumberCase {
  std::string_view text;
  std::optional<std::int32_t> expected;  // empty: not a number
};
// GoogleTest finds this by argument-dependent lookup and uses it to describe a row; the quotes
// keep leading and trailing blanks visible.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class NumberSyntax : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberSyntax, ReadsTheValueOrRefusesTheText) {
  constexpr std::int32_t kUntouched = 12345;
  std::int32_t value = kUntouched;
  const bool valid = ParseNumber(GetParam().text, value);
  // Ends the test on a mismatch, so the dereference below never meets an empty optional.
  ASSERT_EQ(valid, GetParam().expected.has_value());
  if (valid) {
    EXPECT_EQ(value, *GetParam().expected);
  }
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The limits are tried from both sides: -2147483648 passes, -2147483649 does not. Leading zeros do
// not count against the range, and $80000000 gives the minimum with or without a minus, since
// negating that pattern returns it. A tab is no leading blank, and a blank between sign and digits
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberSyntax,
    ::testing::Values(NumberCase{"0", 0}, NumberCase{"  42", 42}, NumberCase{"+7", 7}, NumberCase{"-5", -5},
                      NumberCase{"2147483647", kMax}, NumberCase{"+2147483647", kMax},
                      NumberCase{"-2147483647", -kMax}, NumberCase{"-2147483648", kMin},
                      NumberCase{"  -2147483648", kMin}, NumberCase{"-0002147483648", kMin},
                      NumberCase{"2147483648", std::nullopt}, NumberCase{"+2147483648", std::nullopt},
                      NumberCase{"-2147483649", std::nullopt}, NumberCase{"-99999999999", std::nullopt},
                      NumberCase{"$10", 16}, NumberCase{"$ff", 255}, NumberCase{"$FFFFFFFF", -1},
                      NumberCase{"$80000000", kMin}, NumberCase{"-$80000000", kMin}, NumberCase{"-$1", -1},
                      NumberCase{"$100000000", std::nullopt}, NumberCase{"$", std::nullopt},
                      NumberCase{"", std::nullopt}, NumberCase{"-", std::nullopt}, NumberCase{"1 ", std::nullopt},
                      NumberCase{"-2147483648 ", std::nullopt}, NumberCase{"10ms", std::nullopt},
                      NumberCase{"\t1", std::nullopt}, NumberCase{"- 1", std::nullopt}));

// A plain count takes digits alone, up to its bound, and leaves the value as it was when
// it refuses.
TEST(Decimal, TakesDigitsAloneUpToItsBound) {
  const struct {
    const char* text;
    std::uint64_t most;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 10, 0},        {"8866", 65535, 8866},  {"65535", 65535, 65535}, {"65536", 65535, std::nullopt},
      {"00010", 1000, 10}, {"4294967295", 0xFFFFFFFFull, 0xFFFFFFFFull}, {"99999999999999999999999", 0xFFFFFFFFull, std::nullopt},
      {"", 10, std::nullopt},  {"-1", 10, std::nullopt}, {"+1", 10, std::nullopt}, {" 1", 10, std::nullopt},
      {"1 ", 10, std::nullopt}, {"$1", 10, std::nullopt}, {"1e3", 10000, std::nullopt},
  };
  for (const auto& c : cases) {
    // No row expects 77, so it marks a value that was not written: "8866" must replace it, while
    // "65536" with the bound 65535 must leave it.
    std::uint64_t value = 77;
    EXPECT_EQ(ParseDecimal(c.text, c.most, value), c.value.has_value()) << c.text;
    EXPECT_EQ(value, c.value.value_or(77)) << c.text;
  }
}

}  // namespace
