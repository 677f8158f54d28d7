// The settings lines: twelve lines in the order of the option table, with the values as
// text.

#include "core/show_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "log/log.h"
#include "tests/support/log_times.h"
#include "tests/support/stdout_capture.h"

namespace {

// Every line as if written at 08:00:00.
std::string Timed(std::string text) { return testing_support::LogTimesAs("08:00:00", std::move(text)); }

// The settings are globals that the tests write directly, so they are reset on both sides of each
// test: no test sees values an earlier one left, nor leaves its own behind.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }

  static std::vector<std::string> Shown() {
    TStdoutCapture screen;
    ShowSettings();
    // Finish has to come before the splitting, as it hands over the captured text; the clock time
    // is then made constant so that whole lines can be compared.
    const std::string output = Timed(screen.Finish());
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
      const std::size_t end = output.find("\n\r", start);
      // Only terminated lines count: text after the last "\n\r" is dropped, so a setting written
      // without its line end shows up as a missing line.
      if (end == std::string::npos) break;
      lines.push_back(output.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  // Only the label goes through ToCp866; name and value are appended as they stand. The closing
  // period belongs to the line, so an empty Log is expected as "Log=.".
  static std::string Line(const std::string& nameAndValue) {
    return "# 08:00:00 [1] " + ToCp866("Пеpеменная: ") + nameAndValue + ".";
  }
};

TEST_F(Settings, TwelveLinesWithTheDefaults) {
  const std::vector<std::string> expected{
      Line("SaveEvents=\\events.las"), Line("PreProcess=false"),     Line("Treshold=180"),
      Line("ScreenOut=!#%*+:"),       Line("LogOut=!#%*+:"),        Line("Config=events.tav"),
      Line("Debug=false"),            Line("Log="),                 Line("UsePM=false"),
      Line("MaxRexxProcSize=4096"),   Line("ExternalSessions=false"), Line("MaxThreadIdleTime=21600"),
  };
  EXPECT_EQ(Shown(), expected);
}

TEST_F(Settings, ChangedValuesAsText) {
  Log = "my logs/x.log";
  Debug = true;
  Treshold = -5;
  LogOut = CharSetOf(":+!");
  const std::vector<std::string> lines = Shown();
  // An ASSERT, because the indexing below would run past the vector if lines were missing.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2], Line("Treshold=-5"));
  EXPECT_EQ(lines[4], Line("LogOut=!+:"));  // ascending codes
  EXPECT_EQ(lines[6], Line("Debug=true"));
  EXPECT_EQ(lines[7], Line("Log=my logs/x.log"));
}

TEST_F(Settings, ValueTextOfEachKind) {
  std::string text = "a b";
  // Written as a subtraction because 2147483648 does not fit the type, so the lowest value cannot
  // be a plain negated literal.
  std::int32_t number = -2147483647 - 1;
  bool flag = true;
  TCharSet set = CharSetOf("zA0");
  EXPECT_EQ(SettingValueText(OptionEntry("S", text)), "a b");
  EXPECT_EQ(SettingValueText(OptionEntry("N", number)), "-2147483648");
  EXPECT_EQ(SettingValueText(OptionEntry("B", flag)), "true");
  EXPECT_EQ(SettingValueText(OptionEntry("C", set)), "0Az");
}

}  // namespace
