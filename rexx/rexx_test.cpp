// Running procedures and conditions on the interpreter: results and their limit, return
// values, the argument, the names the interpreter knows them by, host commands, other
// threads, and the process's signal actions after a run.

#include "rexx/rexx.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Feeds short REXX texts to RunRexx and EvaluateRexx and compares the return code and the result
// string that come back. The result and error tables go through RunProcedure, which presets the
// result to "stale", so that a call leaving the string untouched cannot pass for one that
// delivered an empty result. The remaining tests cover what does not fit a table: the argument,
// the source name, threads, and the signal actions, which belong to the whole process and so are
// saved and restored around their test.
std::string RunProcedure(const std::string& source, std::int32_t& rc, std::size_t maxResult = 255,
                         TRexxType kind = rexx_Event, const std::string& argument = "") {
  std::string result = "stale";
  rc = RunRexx("TEST", source.c_str(), argument, result, maxResult, kind);
  return result;
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A procedure text on one line, for the names of the cases.
std::string OneLine(std::string text) {
  // The search resumes at the replaced spot; " / " holds no line break, so no replacement is found
  // again and the loop ends.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.replace(at, 2, " / ");
  return text;
}

// The expected text is a std::string because it may hold a zero byte, which a plain C string could
// not carry.
struct ResultCase {
  const char* source;
  std::size_t maxResult;
  std::string expected;
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ResultCase; without it a failing case would be shown as raw bytes.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << OneLine(c.source) << " (max " << c.maxResult << ")"; }

class RexxResultTest : public testing::TestWithParam<ResultCase> {};

TEST_P(RexxResultTest, DeliversTheResultUpToItsMaximum) {
  // Starts at a value other than 0, so a run that never set it would fail the check below.
  std::int32_t rc = -1;
  EXPECT_EQ(RunProcedure(GetParam().source, rc, GetParam().maxResult), GetParam().expected);
  EXPECT_EQ(rc, 0);
}

// The limit that counts is the smaller of maxResult and 255: 300 characters come back as 255 even
// when 1000 are allowed, and 'abcdef' with a maximum of 3 as "abc". The zero byte case gives its
// length of 3 explicitly, as the string would otherwise end after "a".
INSTANTIATE_TEST_SUITE_P(
    Results, RexxResultTest,
    testing::Values(ResultCase{"return\r\n", 255, ""},                        // nothing returned
                    ResultCase{"", 255, ""},                                    // an empty block
                    ResultCase{"\r\n \t\r\n;\r\n", 255, ""},                    // blanks and a null clause
                    ResultCase{"/* a /* nested */ comment */\r\n", 255, ""},   // nothing but a comment
                    ResultCase{"/* first */ return 'x'\r\n", 255, "x"},
                    ResultCase{"x = 1\r\n", 255, ""},                          // ran off its end
                    ResultCase{"return 'done'\r\n", 255, "done"},
                    ResultCase{"return copies('ab', 150)\r\n", 255, Repeat("ab", 150).substr(0, 255)},
                    ResultCase{"return copies('x', 300)\r\n", 1000, std::string(255, 'x')},
                    ResultCase{"return 'abcdef'\r\n", 3, "abc"},
                    ResultCase{"return 'a' || '00'x || 'b'\r\n", 255, std::string("a\0b", 3)},
                    ResultCase{"s = ''\r\ndo i = 1 to 3\r\n  s = s || i\r\nend\r\nreturn s\r\n", 255, "123"}));

// The expected code is the REXX error number negated: a division by zero is error 42, so -42.
struct ErrorCase {
  const char* source;
  std::int32_t expected;
};
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << OneLine(c.source); }

class RexxErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(RexxErrorTest, GivesTheInterpreterErrorAndAnEmptyResult) {
  // Starts at the success value, which no case expects, so an error that was not reported shows
  // up.
  std::int32_t rc = 0;
  EXPECT_EQ(RunProcedure(GetParam().source, rc), "");
  EXPECT_EQ(rc, GetParam().expected);
}

// Comments nest, so in the third case the single close ends only the inner comment and the outer
// one stays open, the same error 6 as a comment never closed.
INSTANTIATE_TEST_SUITE_P(Errors, RexxErrorTest,
                         testing::Values(ErrorCase{"say 'unmatched\r\n", -6},
                                         ErrorCase{"/* never closed\r\n", -6},
                                         ErrorCase{"/* /* */\r\n", -6},
                                         ErrorCase{"x = 1 +\r\nreturn x\r\n", -64},
                                         ErrorCase{"signal NoSuchLabel\r\n", -16},
                                         ErrorCase{"return 1 / 0\r\n", -42}));

TEST(RexxRun, PassesOneArgumentPresentEvenWhenEmpty) {
  std::int32_t rc = -1;
  // A blank between terms joins them with one space and || joins them with none, so the count, the
  // existence flag and the bracketed text give "1 1 []" for an empty argument. An omitted argument
  // would give zeros instead.
  const char* source = "return arg() arg(1, 'E') '[' || arg(1) || ']'\r\n";
  EXPECT_EQ(RunProcedure(source, rc), "1 1 []");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(RunProcedure(source, rc, 255, rexx_Event, "some text"), "1 1 [some text]");
  EXPECT_EQ(rc, 0);
}

TEST(RexxRun, NamesTheProcedureAfterItsKindAndEvent) {
  // The two periods skip the first two words of the source string, the system and the way of
  // invocation; the rest is the name.
  const char* source = "parse source . . name\r\nreturn name\r\n";
  std::string result;
  EXPECT_EQ(RunRexx("BACKUP", source, "", result, 255, rexx_Event), 0);
  EXPECT_EQ(result, "TarvonelRexx.Event.BACKUP");
  EXPECT_EQ(RunRexx("BACKUP", source, "", result, 255, rexx_Procedure), 0);
  EXPECT_EQ(result, "TarvonelRexx.Procedure.BACKUP");
}

TEST(RexxRun, CutsANameThatWouldNotFitAShortString) {
  const char* source = "parse source . . name\r\nreturn name\r\n";
  const std::string eventName(300, 'E');
  std::string result;
  EXPECT_EQ(RunRexx(eventName, source, "", result, 255, rexx_Event), 0);
  // The prefix takes 19 characters, so 235 of the 300 letters remain. At 254 characters the name
  // is below the result limit of 255, so the cut seen here is that of the name and not of the
  // result.
  EXPECT_EQ(result, ("TarvonelRexx.Event." + eventName).substr(0, 254));
}

TEST(RexxRun, RunsInAThreadOfItsOwn) {
  std::int32_t rc = -1;
  std::string result;
  std::thread([&] { result = RunProcedure("return 6 * 7\r\n", rc); }).join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(result, "42");
}

TEST(RexxRun, RunsInSeveralThreadsAtOnce) {
  constexpr std::size_t kThreads = 4;
  std::vector<std::string> results(kThreads);
  std::vector<std::int32_t> codes(kThreads, -1);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. Each thread writes only its own
    // element of the two vectors, which are sized beforehand, so no lock is needed.
    threads.emplace_back([&, t] {
      const std::string source =
          "s = 0\r\ndo i = 1 to 2000\r\n  s = s + i\r\nend\r\nreturn s + " + std::to_string(t) + "\r\n";
      // Each run overwrites the one before, so the checks see the outcome of the fifth.
      for (int i = 0; i < 5; ++i) results[t] = RunProcedure(source, codes[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(codes[t], 0);
    // The numbers 1 to 2000 add up to 2000 * 2001 / 2 = 2001000. Adding t makes each thread's
    // answer different, so a result that reached the wrong thread would be noticed.
    EXPECT_EQ(results[t], std::to_string(2001000 + t));
  }
}

// The interpreter installs handlers for these when a thread first registers a function
// and at each start; neither may leave the process with other actions than before.
TEST(RexxRun, LeavesTheSignalActionsAsTheyWere) {
  constexpr int kSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};
  struct sigaction before[4];
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], nullptr, &before[i]);
  // Ignored and default actions are mixed, so that a change in either direction can be seen;
  // expected below lists them in the order of kSignals.
  signal(SIGHUP, SIG_DFL);
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTERM, SIG_DFL);
  const auto expectActions = [&](const char* after) {
    const sighandler_t expected[] = {SIG_DFL, SIG_IGN, SIG_IGN, SIG_DFL};
    for (int i = 0; i < 4; ++i) {
      struct sigaction now;
      sigaction(kSignals[i], nullptr, &now);
      EXPECT_EQ(now.sa_handler, expected[i]) << "signal " << kSignals[i] << " after " << after;
    }
  };

  // A new thread has registered nothing yet, whatever earlier tests did on this one, so the first
  // registration really happens here.
  std::thread(RegisterRexxFunctions).join();
  expectActions("registering");
  std::int32_t rc = -1;
  RunProcedure("return 1\r\n", rc);
  expectActions("a run");
  // A clause that is only an expression goes to the host command environment. SIGPIPE is ignored
  // at this point, so a default action left behind by the command would fail the check.
  RunProcedure("'true'\r\nreturn rc\r\n", rc);
  EXPECT_EQ(rc, 0);
  expectActions("a host command");
  // The checks above are EXPECTs, which do not leave the test, so the saved actions are put back
  // even after a failure.
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &before[i], nullptr);
}

struct ConditionCase {
  const char* condition;
  std::string expected;
};
void PrintTo(const ConditionCase& c, std::ostream* out) { *out << c.condition; }

class RexxConditionTest : public testing::TestWithParam<ConditionCase> {};

TEST_P(RexxConditionTest, ReturnsTheValueOfTheCondition) {
  std::string result = "stale";
  EXPECT_EQ(EvaluateRexx("COND", GetParam().condition, "", result, 255), 0);
  EXPECT_EQ(result, GetParam().expected);
}

// The value comes back as text with its case kept, and a comparison gives 1 or 0. The last case
// shows that a condition, too, has its argument present when the text is empty.
INSTANTIATE_TEST_SUITE_P(Conditions, RexxConditionTest,
                         testing::Values(ConditionCase{"'yes'", "yes"}, ConditionCase{"'Yes'", "Yes"},
                                         ConditionCase{"'YES'", "YES"}, ConditionCase{"'no'", "no"},
                                         ConditionCase{"1 = 1", "1"}, ConditionCase{"1 = 2", "0"},
                                         ConditionCase{"word('NO YES', 2)", "YES"},
                                         ConditionCase{"arg(1, 'E')", "1"}));

TEST(RexxEvaluate, AFaultyConditionGivesAnErrorAndNoResult) {
  std::string result = "stale";
  // The parenthesis is never closed, which is error 36.
  EXPECT_EQ(EvaluateRexx("COND", "(1", "", result, 255), -36);
  EXPECT_EQ(result, "");
}

// The condition is the rest of a "return" clause, so a routine placed after it in the
// text can report the name the interpreter runs it under.
TEST(RexxEvaluate, NamesTheProcedureAfterItsEvent) {
  std::string result;
  // The return clause ends before the label, so the routine runs only through the call. The middle
  // part of the name is Evaluate here, where RunRexx puts the kind.
  EXPECT_EQ(EvaluateRexx("WATCH", "SourceName()\r\nSourceName: parse source . . name\r\nreturn name", "", result, 255), 0);
  EXPECT_EQ(result, "TarvonelRexx.Evaluate.WATCH");
}

}  // namespace
