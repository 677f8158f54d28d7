// Evaluate events: due when the REXX expression runs and yields YES in any letter case.

#include "events/evaluate_event.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "events/trigger_test_support.h"
#include "exec/command_list.h"

namespace {

using trigger_test::TCapturedOutput;

class EvaluateEventTest : public trigger_test::TSettingsFixture {
 protected:
  // The event gets an empty command block, as these tests only ask whether it is due and never run
  // it.
  std::unique_ptr<TEvaluateEvent> Make(const std::string& expression) {
    return std::make_unique<TEvaluateEvent>("COND", 0, "", 0, trigger_test::NoCommands("COND"), expression);
  }
};

TEST_F(EvaluateEventTest, DueOnlyWhenTheExpressionYieldsYes) {
  // A true comparison such as 1 = 1 yields "1" in REXX, which is not YES. The last two expressions
  // fail to evaluate, one by its syntax and one by an unknown function, and a failure counts as
  // not due.
  const struct { const char* expression; bool due; } cases[] = {
      {"'yes'", true}, {"'YES'", true}, {"'Yes'", true}, {"word('NO YES', 2)", true},
      {"'no'", false}, {"1 = 1", false}, {"'TRUE'", false}, {"'Y'", false}, {"'yes '", false},
      {"'yes' +", false}, {"NoSuchFunction()", false},
  };
  for (const auto& c : cases) {
    const auto event = Make(c.expression);
    EXPECT_EQ(event->Check(), c.due) << c.expression;
    // Unlike a change event, this one keeps no state between checks, so the second answer must
    // equal the first.
    EXPECT_EQ(event->Check(), c.due) << c.expression << " (again)";
  }
}

TEST_F(EvaluateEventTest, DebugTracesExpressionCodeAndResult) {
  Debug = true;
  const auto event = Make("'ab' || 'cd'");
  TCapturedOutput output;
  EXPECT_FALSE(event->Check());
  const std::string& text = output.Text();
  const std::size_t expression = text.find("Evaluate='ab' || 'cd'");
  const std::size_t code = text.find("rc=0");
  const std::size_t result = text.find("RetVal=abcd");
  // All three must be found before their order is compared: npos is the largest size_t, so a
  // missing result would still pass as coming after the code.
  ASSERT_NE(expression, std::string::npos) << text;
  ASSERT_NE(code, std::string::npos) << text;
  ASSERT_NE(result, std::string::npos) << text;
  EXPECT_LT(expression, code);
  EXPECT_LT(code, result);
}

TEST_F(EvaluateEventTest, ExpressionIsKeptToTwoHundredFiftyFiveCharacters) {
  EXPECT_EQ(Make(std::string(300, 'x'))->Expression.size(), 255u);
}

}  // namespace
