// The environment variables that change settings: names in any case, values that fit or
// are ignored, and the command line that follows them.

#include "base/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "core/command_line.h"
#include "tests/support/stdout_capture.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// Every case starts from an environment without any of the five variables, in any case.
class Environment : public ::testing::Test {
 protected:
  // ReadEnvironment finds its variables in any letter case, so an inherited "LOGOUT" would reach a
  // case that sets only "ScreenOut". Removing each spelling first leaves just what the case
  // applies, and the reset undoes settings left by earlier tests in the same process.
  void SetUp() override {
    for (const char* name : {"Treshold", "SaveEvents", "DefaultFlagMode", "ScreenOut", "LogOut"}) RemoveAnyCase(name);
    ResetSettings();
  }
  void TearDown() override {
    // The variables of the case go before the inherited ones come back. In the other order, a name
    // present in both lists would be restored and then unset, and so lost to later tests.
    for (const auto& [name, value] : Set) unsetenv(name.c_str());
    for (const auto& [name, value] : Removed) setenv(name.c_str(), value.c_str(), 1);
    ResetSettings();
  }

  // Records each name in the spelling it was set with, because unsetenv in TearDown matches names
  // exactly.
  void Apply(const Variables& variables) {
    for (const auto& [name, value] : variables) {
      setenv(name.c_str(), value.c_str(), 1);
      Set.emplace_back(name, value);
    }
  }

 private:
  void RemoveAnyCase(const std::string& name) {
    // Matches are copied first and unset in a second loop, since unsetenv changes the environ
    // array that the first loop walks.
    std::vector<std::string> found;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::size_t equals = text.find('=');
      // The position of '=' must equal the length of the name, so that only whole names match: for
      // "LogOut" it must be 6, and "LogOutput=x" with 9 is left alone.
      if (equals == name.size() && strncasecmp(text.c_str(), name.c_str(), name.size()) == 0) found.push_back(text);
    }
    for (const std::string& text : found) {
      // The name is taken from the entry itself to keep its own spelling: "LOGOUT=+#" is
      // remembered as "LOGOUT" and "+#", and TearDown restores exactly that.
      const std::string entryName = text.substr(0, text.find('='));
      Removed.emplace_back(entryName, text.substr(entryName.size() + 1));
      unsetenv(entryName.c_str());
    }
  }

  Variables Removed;
  Variables Set;
};

struct EnvironmentCase {
  const char* Name;
  Variables Given;
  // Called after ReadEnvironment; it reads the global settings and answers whether they are as the
  // case expects.
  std::function<bool()> Holds;
};
// GoogleTest finds this by overload and prints the name of the case instead of the bytes of the
// struct.
void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.Name; }

class EnvironmentRules : public Environment, public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(EnvironmentRules, ChangeTheSettings) {
  Apply(GetParam().Given);
  ReadEnvironment();
  EXPECT_TRUE(GetParam().Holds());
}

// Must list the same characters as the default that ResetSettings gives ScreenOut and LogOut,
// because the cases use it to mean "unchanged".
const TCharSet kAllSeverities = CharSetOf("!#%*+:");

// A case that expects 180, "\\events.las" or kAllSeverities shows that the value was ignored and
// the default stayed. "  $10" gives 1 * 16 + 0 = 16 after its blanks are skipped, while "12 " is
// refused for what follows the digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentRules,
    ::testing::Values(
        EnvironmentCase{"NoneGiven", {},
                        [] {
                          return Treshold == 180 && SaveEvents == "\\events.las" && !PreProcess &&
                                 ScreenOut == kAllSeverities && LogOut == kAllSeverities;
                        }},
        EnvironmentCase{"ValidTreshold", {{"TRESHOLD", "90"}}, [] { return Treshold == 90; }},
        EnvironmentCase{"HexTresholdWithBlanks", {{"treshold", "  $10"}}, [] { return Treshold == 16; }},
        EnvironmentCase{"InvalidTresholdIgnored", {{"TRESHOLD", "abc"}}, [] { return Treshold == 180; }},
        EnvironmentCase{"TresholdWithTrailingBlankIgnored", {{"Treshold", "12 "}}, [] { return Treshold == 180; }},
        EnvironmentCase{"EmptyTresholdIgnored", {{"TRESHOLD", ""}}, [] { return Treshold == 180; }},
        EnvironmentCase{"SaveEventsInLowerCase", {{"saveevents", "/var/tmp/x.las"}},
                        [] { return SaveEvents == "/var/tmp/x.las"; }},
        EnvironmentCase{"EmptySaveEventsIgnored", {{"SAVEEVENTS", ""}}, [] { return SaveEvents == "\\events.las"; }},
        EnvironmentCase{"PreprocessInAnyCase", {{"DEFAULTFLAGMODE", "preprocess"}}, [] { return PreProcess; }},
        EnvironmentCase{"OtherFlagMode", {{"DefaultFlagMode", "PREPROCESS!"}}, [] { return !PreProcess; }},
        EnvironmentCase{"ScreenOutOfSeverities", {{"SCREENOUT", "!:"}},
                        [] { return ScreenOut == CharSetOf("!:") && LogOut == kAllSeverities; }},
        EnvironmentCase{"OnlySeverityCharactersCount", {{"ScreenOut", "x!y"}},
                        [] { return ScreenOut == CharSetOf("!"); }},
        EnvironmentCase{"NoSeverityKeepsTheSet", {{"SCREENOUT", "xyz"}}, [] { return ScreenOut == kAllSeverities; }},
        EnvironmentCase{"LogOutInLowerCase", {{"logout", "+#"}},
                        [] { return LogOut == CharSetOf("+#") && ScreenOut == kAllSeverities; }}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.Name); });

TEST_F(Environment, PostprocessSwitchesPreProcessingOff) {
  // The default is already false, so only a start from true shows that any value other than
  // "preprocess" switches the setting off rather than leaving it.
  PreProcess = true;
  Apply({{"DEFAULTFLAGMODE", "postprocess"}});
  ReadEnvironment();
  EXPECT_FALSE(PreProcess);
}

// The order of the calls is what counts: AnalyzeOptions runs second and replaces the "!:" of
// ScreenOut with "+". Treshold has no token here, so it keeps the 90 from the environment.
TEST_F(Environment, TheCommandLineOverridesTheEnvironment) {
  Apply({{"SCREENOUT", "!:"}, {"TRESHOLD", "90"}});
  ReadEnvironment();
  const std::vector<std::string> tokens{"/screenout=+"};
  TStdoutCapture screen;
  ASSERT_TRUE(AnalyzeOptions(OptionTable(), tokens));
  EXPECT_EQ(ScreenOut, CharSetOf("+"));
  EXPECT_EQ(Treshold, 90);
}

}  // namespace
