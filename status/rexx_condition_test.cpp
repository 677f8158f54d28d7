// What a condition can yield, judged from its text: comparisons and logic give 1 or 0,
// arithmetic a number, conditions without a function call a constant, and texts that the
// interpreter would refuse nothing at all.

#include "status/rexx_condition.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One row of the table: a condition and the kind expected for it.
struct TConditionCase {
  const char* Expression;
  TConditionKind Kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TConditionCase. It makes reports show the condition's text instead of the bytes of the struct.
void PrintTo(const TConditionCase& c, std::ostream* out) { *out << c.Expression; }

class Conditions : public ::testing::TestWithParam<TConditionCase> {};

// Runs once for each row below and compares the kind alone; Detail is checked in
// NameTheOperatorThatDecides.
TEST_P(Conditions, AreJudgedByWhatTheyYield) {
  EXPECT_EQ(JudgeCondition(GetParam().Expression).Kind, GetParam().Kind) << GetParam().Expression;
}

// Some rows rest on fine points of the scan. Operators inside a call's parentheses do not count at
// the top, so the word() row with '=' and '&' in its argument stays Varying. An empty argument, as
// in value('ANSWER', , 'ENVIRONMENT'), is accepted, while "()" alone is Invalid. 'Y' || 'ES' is
// Constant because joined strings are not worked out, and 'YES'x because a hexadecimal string
// never counts as the plain text YES. Tests are named by position, Case0 onwards, so a row put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conditions,
    ::testing::Values(
        // Calls whose result may change.
        TConditionCase{"word('NO YES', 2)", TConditionKind::Varying},
        TConditionCase{"TavGetGlobalVar('go')", TConditionKind::Varying},
        TConditionCase{"word('NO YES', 1 + (TavGetGlobalVar('beats') = 2 & TavGetGlobalVar('told') = 'no'))",
                       TConditionKind::Varying},
        TConditionCase{"translate(stream('go.flg', 'c', 'query exists') \\= '')", TConditionKind::Varying},
        TConditionCase{"'Y' || value('ANSWER', , 'ENVIRONMENT')", TConditionKind::Varying},
        TConditionCase{"( TavGetGlobalVar('x') )", TConditionKind::Varying},
        TConditionCase{"time()", TConditionKind::Varying},
        // 1 or 0.
        TConditionCase{"1 = 1", TConditionKind::Truth},
        TConditionCase{"TavGetGlobalVar('beats') = 2 & TavGetGlobalVar('told') = 'no'", TConditionKind::Truth},
        TConditionCase{"time('H') >= 22", TConditionKind::Truth},
        TConditionCase{"a | b", TConditionKind::Truth},
        TConditionCase{"\\ done()", TConditionKind::Truth},
        TConditionCase{"(stream('x') == 'READY')", TConditionKind::Truth},
        TConditionCase{"x <> 'YES'", TConditionKind::Truth},
        // A number.
        TConditionCase{"TavGetGlobalVar('n') + 1", TConditionKind::Number},
        TConditionCase{"2 ** 10", TConditionKind::Number},
        TConditionCase{"-time('S')", TConditionKind::Number},
        TConditionCase{"42", TConditionKind::Number},
        // Constants.
        TConditionCase{"'yes'", TConditionKind::AlwaysYes},
        TConditionCase{"\"YES\"", TConditionKind::AlwaysYes},
        TConditionCase{"yes", TConditionKind::AlwaysYes},  // an unset variable is its own name
        TConditionCase{"('Yes')", TConditionKind::AlwaysYes},
        TConditionCase{"'no'", TConditionKind::Constant},
        TConditionCase{"go", TConditionKind::Constant},
        TConditionCase{"'Y' || 'ES'", TConditionKind::Constant},
        TConditionCase{"'YES'x", TConditionKind::Constant},
        // Never a value at all.
        TConditionCase{"", TConditionKind::Empty},
        TConditionCase{"  /* nothing */ ", TConditionKind::Empty},
        TConditionCase{"word('NO YES', 2", TConditionKind::Invalid},
        TConditionCase{"'open", TConditionKind::Invalid},
        TConditionCase{"stream('a", TConditionKind::Invalid},  // what the ";" rule leaves of stream('a;b')
        TConditionCase{"f(1))", TConditionKind::Invalid},
        TConditionCase{"1 +", TConditionKind::Invalid},
        TConditionCase{"* 2", TConditionKind::Invalid},
        TConditionCase{"()", TConditionKind::Invalid},
        TConditionCase{"a, b", TConditionKind::Invalid}),
    [](const ::testing::TestParamInfo<TConditionCase>& info) { return "Case" + std::to_string(info.index); });

// Detail carries the loosest operator at the top, not the first one met. In "a = 1 & b = 2" the
// scan notes '=' first, then '&' replaces it because it binds more loosely, and the second '='
// changes nothing. In "f() >= 22" the two characters form one token, the only operator there.
TEST(Conditions, NameTheOperatorThatDecides) {
  EXPECT_EQ(JudgeCondition("a = 1 & b = 2").Detail, "&");
  EXPECT_EQ(JudgeCondition("f() >= 22").Detail, ">=");
}

}  // namespace
