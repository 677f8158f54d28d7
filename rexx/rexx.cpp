// RunRexx and EvaluateRexx: one RexxStart of a procedure held in memory, its result
// copied out and the interpreter's memory and thread state given back at once. Nothing
// is cached from one run to the next.

#define INCL_REXXSAA
#include "rexx/rexx.h"

#include <rexxsaa.h>
#include <setjmp.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "log/format.h"
#include "platform/signal_guard.h"
#include "rexx/external_functions.h"
#include "rexx/host_commands.h"
#include "rexx/stack_limit.h"

namespace {

// The name segment of each kind, in the order of TRexxType.
constexpr std::array<std::string_view, 2> kKindNames = {"Event", "Procedure"};

// A run that the stack limit had to leave ends as a halted one: the interpreter's error 4,
// "Program interrupted".
constexpr std::int32_t kLeftAtTheEndOfTheStack = -4;

// A short string holds 255 bytes; the zero byte that ends the name takes one of them.
constexpr std::size_t kProcedureNameMax = kShortStringMax - 1;

std::string ProcedureName(std::string_view segment, const std::string& eventName) {
  std::string name = "TarvonelRexx.";
  name += segment;
  name += '.';
  name += eventName;
  if (name.size() > kProcedureNameMax) name.resize(kProcedureNameMax);
  return name;
}

// Whether the text holds a clause the interpreter can run: anything but blanks, line ends,
// semicolons, end-of-file marks and complete comments (which nest). An unclosed comment
// counts, so that the interpreter reports it.
bool HasClause(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == '\x1A') {
      ++at;
      continue;
    }
    if (text.compare(at, 2, "/*") != 0) return true;
    std::size_t depth = 0;
    do {
      if (at + 1 >= text.size()) return true;
      if (text.compare(at, 2, "/*") == 0) {
        ++depth;
        at += 2;
      } else if (text.compare(at, 2, "*/") == 0) {
        --depth;
        at += 2;
      } else {
        ++at;
      }
    } while (depth > 0);
  }
  return false;
}

std::int32_t StartProcedure(const std::string& name, std::string_view text, const std::string& argument,
                            std::string& result, std::size_t maxResult) {
  // Regina crashes on a procedure without a single clause (an empty REXX block, or one of
  // blank lines and comments only). Such a procedure has nothing to run: it ends at once,
  // without a result.
  if (!HasClause(text)) {
    result.clear();
    return 0;
  }
  // Everything that enters the interpreter, its clean-up included, runs under the guard.
  TRexxSignalGuard signals;
  RegisterRexxFunctions();
  RegisterHostCommands();

  // data() is never null, so an empty argument is passed as present with length 0.
  RXSTRING arguments[1];
  MAKERXSTRING(arguments[0], const_cast<char*>(argument.data()), argument.size());
  // The interpreter reads the text and hands back its tokenised image in the second string.
  RXSTRING instore[2];
  MAKERXSTRING(instore[0], const_cast<char*>(text.data()), text.size());
  MAKERXSTRING(instore[1], nullptr, 0);
  // A null result lets the interpreter allocate it.
  RXSTRING value;
  MAKERXSTRING(value, nullptr, 0);
  SHORT returnCode = 0;

  APIRET started;
  sigjmp_buf wayOut;
  {
    TRexxStackLimit limit(&wayOut);
    if (sigsetjmp(wayOut, 1) != 0) {
      // Left at the end of the stack: nothing of the run is read, all of it is given up.
      result.clear();
      ReleaseRexxThreadState();
      return kLeftAtTheEndOfTheStack;
    }
    started = RexxStart(1, arguments, name.c_str(), instore, kHostEnvironment, RXCOMMAND, nullptr, &returnCode, &value);
  }

  result.clear();
  if (value.strptr != nullptr) {
    const std::size_t limit = std::min(maxResult, kShortStringMax);
    result.assign(value.strptr, std::min<std::size_t>(value.strlength, limit));
    RexxFreeMemory(value.strptr);
  }
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  ReleaseRexxThreadState();
  // Regina's error returns are negative numbers in an unsigned type.
  return static_cast<std::int32_t>(started);
}

}  // namespace

std::int32_t RunRexx(const std::string& eventName, const char* source, const std::string& argument,
                     std::string& result, std::size_t maxResult, TRexxType kind) {
  const std::string name = ProcedureName(kKindNames[kind], eventName);
  const std::string_view text = source != nullptr ? std::string_view(source) : std::string_view();
  return StartProcedure(name, text, argument, result, maxResult);
}

std::int32_t EvaluateRexx(const std::string& eventName, const std::string& condition,
                          const std::string& argument, std::string& result, std::size_t maxResult) {
  const std::string name = ProcedureName("Evaluate", eventName);
  const std::string text = "return " + condition + "\r\n";
  return StartProcedure(name, text, argument, result, maxResult);
}
