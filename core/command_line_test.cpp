// The command line: the tokenizer of a whole text and of Linux arguments, the option
// rules (case of names, kinds, last value wins, failures and their reports) and the end
// of the process with the usage text.

#include "core/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "log/log.h"
#include "tests/support/log_times.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_support.h"

namespace {

// Every line as if written at 10:20:30.
std::string Timed(std::string text) { return testing_support::LogTimesAs("10:20:30", std::move(text)); }

using Tokens = std::vector<std::string>;

struct TokenCase {
  const char* Name;
  std::string Text;
  Tokens Expected;
};
// GoogleTest finds this overload by the argument's type and prints the row's name in a failure
// message instead of the bytes of the struct.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.Name; }

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, SplitsTheText) { EXPECT_EQ(TokenizeCommandText(GetParam().Text), GetParam().Expected); }

// The tokenizer drops quotes but lets them decide where a token ends. In /log="a b"c the second
// quote ends the token at once, so "c" starts a new one with no blank between. A pair of quotes
// with nothing inside still gives a token, an empty one, which AnalyzeOptions later refuses. Of
// 300 letters the first 255 are kept and the other 45 are read and dropped, so they do not spill
// into a second token.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenizer,
    ::testing::Values(
        TokenCase{"Empty", "", {}},
        TokenCase{"OnlyBlanks", "    ", {}},
        TokenCase{"BlanksSeparate", "/a /b", {"/a", "/b"}},
        TokenCase{"LeadingAndTrailingBlanks", "   /a   /b   ", {"/a", "/b"}},
        TokenCase{"TabIsNoSeparator", "/a\t/b", {"/a\t/b"}},
        TokenCase{"QuotedTokenWithBlanks", "\"quoted text\" next", {"quoted text", "next"}},
        TokenCase{"QuoteInsideAToken", "/log=\"c:\\my logs\\x.log\" /usepm", {"/log=c:\\my logs\\x.log", "/usepm"}},
        TokenCase{"ClosingQuoteEndsTheToken", "/log=\"a b\"c", {"/log=a b", "c"}},
        TokenCase{"UnterminatedQuoteRunsToTheEnd", "/x=\"open  rest ", {"/x=open  rest "}},
        TokenCase{"UnterminatedLeadingQuote", "\"open", {"open"}},
        TokenCase{"EmptyQuotes", "\"\" /a", {"", "/a"}},
        TokenCase{"LongTokenKeeps255", std::string(300, 'k') + " /a", {std::string(255, 'k'), "/a"}}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.Name); });

struct ArgumentCase {
  const char* Name;
  // The test puts a program name in front, because TokensFromArguments starts at argv[1].
  std::vector<std::string> Arguments;  // without the program name
  Tokens Expected;
};
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.Name; }

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

// The pointers are taken only once storage is complete, since a growing vector may move its
// strings and leave earlier pointers dangling. The closing null pointer mirrors what main receives
// and is not counted: argc is storage.size().
TEST_P(Arguments, EachArgumentIsOneToken) {
  std::vector<std::string> storage{"tarvonel"};
  storage.insert(storage.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  EXPECT_EQ(TokensFromArguments(static_cast<int>(storage.size()), argv.data()), GetParam().Expected);
}

// Blanks never split here, unlike in the tokenizer of a whole text, because each argument was
// already separated by whoever started the process. The "/" counts towards the 255 characters, so
// 254 of the 300 letters remain after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(ArgumentCase{"None", {}, {}},
                      ArgumentCase{"BlanksBelongToTheArgument", {"/log=my logs/x.log", "/debug"},
                                   {"/log=my logs/x.log", "/debug"}},
                      ArgumentCase{"QuotesAreDropped", {"/log=\"a b\""}, {"/log=a b"}},
                      ArgumentCase{"EmptyArgumentsAreSkipped", {"", "/debug", ""}, {"/debug"}},
                      ArgumentCase{"LongArgumentKeeps255", {"/" + std::string(300, 'v')},
                                   {"/" + std::string(254, 'v')}}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.Name); });

// What the screen shows for a token without "/" or "-" (at the fixed test time, thread 1).
std::string DelimiterError(const std::string& token) {
  // The token is joined on as it stands, outside the conversion of the Russian text around it. The
  // line ends with "\n\r", in that order.
  return "! 10:20:30 [1] " +
         ToCp866("Ошибка Ожидалось '/' или '-' в строке \"") + token + ToCp866("\".") + "\n\r";
}

// The options write to program-wide variables. Resetting them before a test gives it the defaults
// to start from, and resetting them afterwards keeps its changes from reaching the next test.
class Options : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }
};

struct OptionCase {
  const char* Name;
  std::string Text;
  bool Accepted;
  // A function and not a bool, because the table is built before the options are applied; the test
  // calls it after AnalyzeOptions.
  std::function<bool()> Holds;  // the settings afterwards
  // Holds just the tokens that lack "/" or "-". An unknown name or a bad number also makes the
  // line fail, but without a report, so such a row has Accepted false and an empty list here.
  std::vector<std::string> BadTokens;  // reported in this order
};
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.Name; }

// Options already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class OptionRules : public Options, public ::testing::WithParamInterface<OptionCase> {};

// The whole screen text is compared, so a row without bad tokens also proves that nothing was
// written. Timed puts a fixed time into the lines, which would otherwise differ from run to run.
TEST_P(OptionRules, ApplyAndReport) {
  const OptionCase& c = GetParam();
  TStdoutCapture screen;
  const bool accepted = AnalyzeOptions(OptionTable(), TokenizeCommandText(c.Text));
  const std::string shown = Timed(screen.Finish());
  EXPECT_EQ(accepted, c.Accepted);
  EXPECT_TRUE(c.Holds());
  std::string expected;
  for (const std::string& token : c.BadTokens) expected += DelimiterError(token);
  EXPECT_EQ(shown, expected);
}

// Checks all twelve settings of the option table, so a row using it shows that no option took
// effect. A changed default has to be changed here too.
bool Defaults() {
  return SaveEvents == "\\events.las" && !PreProcess && Treshold == 180 && ScreenOut == CharSetOf("!#%*+:") &&
         LogOut == CharSetOf("!#%*+:") && Config == "events.tav" && !Debug && Log.empty() && !UsePM &&
         MaxRexxProcSize == 4096 && !ExternalSessions && MaxThreadIdleTime == 21600;
}

// Tokens take effect one by one, and nothing is undone. In "/log=x /nosuch /config=y" Log becomes
// "x", the unknown name fails, and Config keeps "events.tav". With "a /log=x b" the first token
// fails, /log is skipped, yet "b" is still reported. In "/log=a=b" the name ends at the first "=",
// giving "log" and "a=b"; "/=x" has an empty name, which no row matches. In the last row
// /screenout=+ is already in force when events.tav is refused, so its "!" line is not shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionRules,
    ::testing::Values(
        OptionCase{"NoArguments", "", true, Defaults, {}},
        OptionCase{"NameInAnyCaseValueKeepsItsCase", "-LOG=C:\\TAV\\X.LOG", true,
                   [] { return Log == "C:\\TAV\\X.LOG"; }, {}},
        OptionCase{"QuotedValueWithABlank", "/log=\"c:\\my logs\\x.log\"", true,
                   [] { return Log == "c:\\my logs\\x.log"; }, {}},
        OptionCase{"ValueSplitAtTheFirstEquals", "/log=a=b", true, [] { return Log == "a=b"; }, {}},
        OptionCase{"StringWithoutValueIsEmpty", "/config", true, [] { return Config.empty(); }, {}},
        OptionCase{"BooleanIsOnWhateverTheValue", "/debug=no /usepm=false /ExternalSessions", true,
                   [] { return Debug && UsePM && ExternalSessions && !PreProcess; }, {}},
        OptionCase{"CharSetOfTheValue", "/screenout=!*", true,
                   [] { return ScreenOut == CharSetOf("!*") && LogOut == CharSetOf("!#%*+:"); }, {}},
        OptionCase{"EmptyCharSetKeepsTheSet", "/screenout=", true,
                   [] { return ScreenOut == CharSetOf("!#%*+:"); }, {}},
        OptionCase{"AnyCharactersForACharSet", "/screenout=x", true, [] { return ScreenOut == CharSetOf("x"); }, {}},
        OptionCase{"LastValueWins", "/config=a.tav /config=b.tav", true, [] { return Config == "b.tav"; }, {}},
        OptionCase{"NumberSyntax", "/Treshold=$FF /maxrexxprocsize=-5 /MaxThreadIdleTime=+7", true,
                   [] { return Treshold == 255 && MaxRexxProcSize == -5 && MaxThreadIdleTime == 7; }, {}},
        OptionCase{"MostNegativeNumber", "/Treshold=-2147483648", true,
                   [] { return Treshold == -2147483647 - 1; }, {}},
        OptionCase{"BadNumberFailsSilently", "/Treshold=abc", false, [] { return Treshold == 180; }, {}},
        OptionCase{"UnknownNameFailsSilently", "/nosuch", false, Defaults, {}},
        OptionCase{"EmptyNameFails", "/=x", false, Defaults, {}},
        OptionCase{"TokenWithoutSlash", "events.tav", false, Defaults, {"events.tav"}},
        OptionCase{"OptionsBeforeTheFailureStay", "/log=x /nosuch /config=y", false,
                   [] { return Log == "x" && Config == "events.tav"; }, {}},
        OptionCase{"EveryBadTokenIsReportedNothingAppliedAfter", "a /log=x b", false,
                   [] { return Log.empty(); }, {"a", "b"}},
        OptionCase{"EmptyQuotedTokenHasNoSlash", "\"\"", false, Defaults, {""}},
        OptionCase{"ReportsFollowTheScreenSetOfTheMoment", "/screenout=+ events.tav", false,
                   [] { return ScreenOut == CharSetOf("+"); }, {}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.Name); });

// The index ignores the case of ASCII letters, so "NAME" meets the entry made for "Name" and is
// left out. The report comes while the index is built, before any token is read, and does not make
// the analysis fail: the value goes to the first variable and the result is true.
TEST_F(Options, DuplicateNameIsReportedAndTheFirstRowKept) {
  std::string first;
  std::string second;
  const OptionEntry table[] = {{"Name", first}, {"NAME", second}};
  TStdoutCapture screen;
  const Tokens tokens{"/name=value"};
  EXPECT_TRUE(AnalyzeOptions(table, tokens));
  EXPECT_EQ(Timed(screen.Finish()),
            "! 10:20:30 [1] " + ToCp866("Ошибка Повторное значение в дереве: ") + "NAME" + ToCp866(".") + "\n\r");
  EXPECT_EQ(first, "value");
  EXPECT_EQ(second, "");
}

// The call returns only for an accepted line; a refused one would end the test program itself
// here.
TEST_F(Options, AcceptedCommandLineReturns) {
  const Tokens tokens{"/debug"};
  TStdoutCapture screen;
  CommandStringAnalyzer(OptionTable().data(), OptionTable().size(), "usage", tokens);
  EXPECT_EQ(Timed(screen.Finish()), "");
  EXPECT_TRUE(Debug);
}

// EXPECT_EXIT runs the block in a child process, so std::exit and the redirected descriptor 1 do
// not touch the test program. Its last argument is matched against standard error only, which is
// why standard output goes to a file that is read afterwards. The exit code -1 arrives as 255
// because Linux passes on just the low eight bits.
TEST_F(Options, BadCommandLineWritesTheUsageAndEndsWith255) {
  testing_support::ScratchDir dir;
  const std::string output = dir.File("out.txt");
  const Tokens tokens{"events.tav", "/nosuch"};
  EXPECT_EXIT(
      {
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        CommandStringAnalyzer(OptionTable().data(), OptionTable().size(), MessageText(str_ProgramUsageInfo), tokens);
      },
      ::testing::ExitedWithCode(255), "");
  // "/nosuch" adds no line of its own. The usage text ends with a plain "\n", unlike the error
  // line before it.
  EXPECT_EQ(Timed(dir.Read("out.txt")), DelimiterError("events.tav") + MessageText(str_ProgramUsageInfo) + "\n");
}

// Tests and fuzzers see a bad command line come back to them, after the usage text.
TEST_F(Options, BadCommandLineComesBackAfterTheUsage) {
  // The name matches in lower case, but "abc" is no number, and that failure has no report. The
  // usage text is therefore all that appears.
  const Tokens tokens{"/treshold=abc"};
  TStdoutCapture screen;
  EXPECT_FALSE(ApplyCommandLine(OptionTable(), "usage", tokens));
  EXPECT_EQ(Timed(screen.Finish()), "usage\n");
}

}  // namespace
