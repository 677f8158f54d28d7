// TEvaluateEvent: due in every cycle in which its REXX expression runs and returns YES
// (in any letter case).

#include "events/evaluate_event.h"

#include <string>

#include "base/settings.h"
#include "base/text.h"
#include "exec/command_list.h"
#include "log/format.h"
#include "log/log.h"
#include "rexx/rexx.h"

// Runs a REXX expression at each test and compares its result with YES. Nothing is remembered
// between tests, so an expression that goes on yielding YES is due again each time. The expression
// is cut to kShortStringMax characters here, once, and Test passes the same limit for the result.
TEvaluateEvent::TEvaluateEvent(std::string name, std::uint16_t group, std::string comment,
                               std::int32_t priority, std::unique_ptr<TCommandList> commands,
                               std::string expression, TNamedObjects objects)
    : TEvent(std::move(name), group, std::move(comment), priority, std::move(commands), objects),
      Expression(expression.substr(0, kShortStringMax)) {}

bool TEvaluateEvent::Test() {
  if (Debug) TraceValue("Evaluate", Expression);
  std::string result;
  const std::int32_t rc = EvaluateRexx(Name, Expression, "", result, kShortStringMax);
  if (Debug) {
    TraceValue("rc", std::to_string(rc));
    TraceValue("RetVal", result);
  }
  // Both conditions are needed: a YES that comes with a nonzero rc does not count.
  return rc == 0 && UpperCase(result) == "YES";
}
