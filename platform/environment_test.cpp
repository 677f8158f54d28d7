// Environment lookups without regard to the case of ASCII letters.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "platform/os2.h"

using namespace os2;

namespace {

// Checks ScanEnvNoCase against variables that the tests put into this process's own environment.
// The first test runs a table of names through one loop, where a null expectation means no match;
// the second relies on the order of the entries in environ.
struct LookupCase {
  const char* name;
  const char* expected;  // null: not found
};

TEST(Environment, NamesMatchWithoutRegardToCaseAndTheValueIsAllAfterTheFirstEquals) {
  setenv("TarvTest_SaveEvents", "a=b=c", 1);
  setenv("TarvTest_Empty", "", 1);
  setenv("TarvTest_\xD0\xB0", "cyrillic", 1);  // a non-ASCII letter is compared as it is
  // "TarvTest_Save" matches its 13 characters but is followed by 'E', not '=', so it is not found.
  // The two Cyrillic spellings differ in their last byte, which ASCII folding leaves alone.
  const LookupCase cases[] = {
      {"TarvTest_SaveEvents", "a=b=c"},
      {"TARVTEST_SAVEEVENTS", "a=b=c"},
      {"tarvtest_saveevents", "a=b=c"},
      {"TarvTest_Save", nullptr},
      {"TarvTest_SaveEventsX", nullptr},
      {"TarvTest_Empty", ""},
      {"TarvTest_\xD0\xB0", "cyrillic"},
      {"TARVTEST_\xD0\x90", nullptr},
      {"TarvTest_SaveEvents=a", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const LookupCase& c : cases) {
    const char* value = ScanEnvNoCase(c.name);
    // A std::string must not be built from a null pointer.
    const std::string shown = c.name == nullptr ? "(null)" : c.name;
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr) << shown;
    } else {
      ASSERT_NE(value, nullptr) << shown;
      EXPECT_STREQ(value, c.expected) << shown;
    }
  }
}

TEST(Environment, TheFirstOfTwoEntriesThatDifferOnlyInCaseWins) {
  // An entry left from before would keep its place and could reverse the order.
  unsetenv("TarvTest_Twice");
  unsetenv("TARVTEST_TWICE");
  setenv("TarvTest_Twice", "first", 1);
  setenv("TARVTEST_TWICE", "second", 1);
  ASSERT_NE(ScanEnvNoCase("tarvtest_twice"), nullptr);
  EXPECT_STREQ(ScanEnvNoCase("tarvtest_twice"), "first");
  // With the first entry gone, the one it hid is found.
  unsetenv("TarvTest_Twice");
  EXPECT_STREQ(ScanEnvNoCase("tarvtest_twice"), "second");
  unsetenv("TARVTEST_TWICE");
}

}  // namespace
