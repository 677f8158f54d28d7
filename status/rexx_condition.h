#pragma once
// What an EVALUATE condition can yield, found from its text alone (nothing is run). The
// daemon runs "return " + the condition in a fresh program every 5 seconds and starts
// the event when the result, upper-cased, is YES. In a fresh program every variable is
// unset, and an unset variable's value is its own name in capitals, so a condition
// without a function call always gives the same result.

#include <string>
#include <string_view>

enum class TConditionKind {
  Varying,    // calls a function: its result may change
  Invalid,    // not a REXX expression the interpreter accepts: never YES
  Empty,      // nothing to return: never YES
  Truth,      // a comparison or a logical operation at the top: 1 or 0, never YES
  Number,     // arithmetic at the top: a number, never YES
  AlwaysYes,  // a constant that is YES: due in every pass
  Constant,   // the same result every time, no YES seen in it
};

struct TConditionVerdict {
  TConditionKind Kind = TConditionKind::Varying;
  std::string Detail;  // the operator found, or why it is invalid
};

TConditionVerdict JudgeCondition(std::string_view expression);
