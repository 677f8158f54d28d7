// The command line: every option in both spellings, the defaults, and what is refused.

#include "tavcheck/options.h"

#include <gtest/gtest.h>

#include "status/local_time.h"

namespace {

// Feeds argument lists to the parser and compares the resulting fields or the exact error text, so
// rewording a message there means changing it here. The helper always passes a string for the
// error, since the parser writes to it without testing for null.
std::optional<TCheckOptions> Parse(const std::vector<std::string>& args, std::string* error = nullptr) {
  std::string ignored;
  return ParseCheckOptions(args, error != nullptr ? error : &ignored);
}

TEST(CheckOptions, DefaultsAreTheDaemonsWithNothingOverridden) {
  const auto options = Parse({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->EventsFile, "events.tav");
  // An empty optional means that the command line said nothing, which differs from a given value
  // of 0.
  EXPECT_FALSE(options->LastRunFile);
  EXPECT_FALSE(options->Treshold);
  EXPECT_FALSE(options->At);
  EXPECT_EQ(options->Next, 5u);
  EXPECT_FALSE(options->Json || options->Status || options->Strict || options->Help || options->ExpectDaemon);
}

TEST(CheckOptions, ExpectDaemonTakesTheStatus) {
  const auto options = Parse({"--expect-daemon"});
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->ExpectDaemon && options->Status);
  // Status is implied but strictness is not, as the two exit codes exclude each other.
  EXPECT_FALSE(options->Strict);
}

TEST(CheckOptions, TakeTheirValuesAfterABlankOrAnEqualsSign) {
  // Mixes both spellings in one line, which also shows that an option with a value after a blank
  // uses up exactly one argument. "$1E" is hexadecimal: 1 * 16 + 14 = 30.
  const auto options = Parse({"--events", "a.tav", "--last-run=b.las", "--treshold", "$1E", "--at=2024-01-10 09:30",
                              "--next", "12", "--json", "--status", "--strict", "--history=h.db"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->History, "h.db");
  EXPECT_EQ(options->EventsFile, "a.tav");
  EXPECT_EQ(options->LastRunFile, "b.las");
  EXPECT_EQ(options->Treshold, 30);  // the daemon's number syntax
  ASSERT_TRUE(options->At);
  // Turning the time back into text compares all its parts at once.
  EXPECT_EQ(DateTimeText(*options->At), "2024-01-10 09:30");
  EXPECT_EQ(options->Next, 12u);
  EXPECT_TRUE(options->Json && options->Status && options->Strict);
  EXPECT_TRUE(Parse({"--help"})->Help);
}

TEST(CheckOptions, AReloadChecksStrictly) {
  std::string error;
  const std::optional<TCheckOptions> options = Parse({"--reload", "--events", "daemon.tav"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->Reload && options->Strict);
  EXPECT_EQ(options->EventsFile, "daemon.tav");
}

// Must equal the parser's message letter by letter; four cases share it.
constexpr const char* kReloadAlone = "--reload goes with neither --json, --status, --at nor --expect-daemon";

TEST(CheckOptions, RefuseWhatTheyCannotUse) {
  // The first argument labels a failing case, so no list may be empty. "--events" lacks a value
  // while "--events=" has an empty one, hence two different messages. 2024 is a leap year, but its
  // February still ends on the 29th. The two orders of --reload show that position plays no part.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--nosuch"}, "unknown option \"--nosuch\""},
      {{"events.tav"}, "unexpected argument \"events.tav\" (the events file goes with --events)"},
      {{"--events"}, "--events needs a value"},
      {{"--events="}, "bad value for --events: \"\""},
      {{"--treshold", "abc"}, "bad value for --treshold: \"abc\""},
      {{"--treshold", "10 "}, "bad value for --treshold: \"10 \""},
      {{"--next", "-1"}, "bad value for --next: \"-1\""},
      {{"--next", "1001"}, "bad value for --next: \"1001\""},
      {{"--at", "2024-02-30 10:00"}, "bad value for --at: \"2024-02-30 10:00\""},
      {{"--json=yes"}, "unknown option \"--json=yes\""},
      {{"--expect-daemon=yes"}, "unknown option \"--expect-daemon=yes\""},
      {{"--strict", "--expect-daemon"}, "--strict and --expect-daemon exclude each other (the exit status says one thing)"},
      {{"--reload", "--json"}, kReloadAlone},
      {{"--status", "--reload"}, kReloadAlone},
      {{"--reload", "--at", "2024-01-08 07:00"}, kReloadAlone},
      {{"--reload", "--expect-daemon"}, kReloadAlone},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, &error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
