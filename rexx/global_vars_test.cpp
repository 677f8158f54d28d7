// The global variable store on its own: order, replacement, absent values, long names
// and values, and use from several threads at once.

#include "rexx/global_vars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class GlobalVarsTest : public testing::Test {
 protected:
  void SetUp() override { CreateGlobalVars(); }
  void TearDown() override { DestroyGlobalVars(); }
};

TEST_F(GlobalVarsTest, ReplacingAValueKeepsOneEntry) {
  GlobalVars.SetVar("Counter", "1");
  GlobalVars.SetVar("Counter", "22");
  EXPECT_EQ(GlobalVars.GetVar("Counter"), "22");
  EXPECT_EQ(GlobalVars.Count(), 1u);
}

TEST_F(GlobalVarsTest, NamesDifferingInCaseAreDifferentVariables) {
  GlobalVars.SetVar("path", "lower");
  GlobalVars.SetVar("PATH", "upper");
  GlobalVars.SetVar("Path", "mixed");
  EXPECT_EQ(GlobalVars.GetVar("path"), "lower");
  EXPECT_EQ(GlobalVars.GetVar("PATH"), "upper");
  EXPECT_EQ(GlobalVars.GetVar("Path"), "mixed");
  // In byte order the entries are PATH, Path, path; the search for pATH stops at path, and the
  // equality test in GetVar rejects it.
  EXPECT_EQ(GlobalVars.GetVar("pATH"), std::nullopt);
}

TEST_F(GlobalVarsTest, EmptyValueReadsLikeANameNeverSetButKeepsItsEntry) {
  GlobalVars.SetVar("gone", "something");
  GlobalVars.SetVar("gone", "");
  EXPECT_EQ(GlobalVars.GetVar("gone"), std::nullopt);
  EXPECT_EQ(GlobalVars.GetVar("never"), std::nullopt);
  EXPECT_EQ(GlobalVars.Count(), 1u);
  // Setting the name again refills the entry that stayed behind, so the count is still 1.
  GlobalVars.SetVar("gone", "back");
  EXPECT_EQ(GlobalVars.GetVar("gone"), "back");
  EXPECT_EQ(GlobalVars.Count(), 1u);
}

TEST_F(GlobalVarsTest, LongValuesStayWholeAndLongNamesAreCutTo255) {
  const std::string value(5000, 'v');
  const std::string name(255, 'n');
  GlobalVars.SetVar(name + "tail", value);
  EXPECT_EQ(GlobalVars.GetVar(name), value);
  EXPECT_EQ(GlobalVars.GetVar(name + "other tail"), value);
  // A name of 254 characters sorts before the stored one of 255, so the search stops at that entry
  // and must reject it.
  EXPECT_EQ(GlobalVars.GetVar(name.substr(1)), std::nullopt);
  EXPECT_EQ(GlobalVars.Count(), 1u);
}

// Names inserted in random order, bytes above 127 among them, must all be found again:
// a search that disagrees with the insertion order loses some.
TEST_F(GlobalVarsTest, EveryNameIsFoundWhateverTheOrderOfSetting) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    // 7919 shares no factor with 1000, so the 300 numbers all differ and come out scattered: 0,
    // 919, 838, 757 and so on.
    std::string name = "v" + std::to_string(i * 7919 % 1000);
    // The added bytes run from 0x80 to 0xE3 and are negative where char is signed, which would
    // expose a search that compares them as signed.
    if (i % 3 == 0) name += static_cast<char>(0x80 + i % 100);
    if (i % 5 == 0) name[0] = 'V';
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::shuffle(names.begin(), names.end(), std::mt19937(42));
  // The value carries its own name, so a lookup that ends on a neighbouring entry is caught.
  for (const std::string& name : names) GlobalVars.SetVar(name, "=" + name);
  EXPECT_EQ(GlobalVars.Count(), names.size());
  for (const std::string& name : names) EXPECT_EQ(GlobalVars.GetVar(name), "=" + name) << name;
}

TEST_F(GlobalVarsTest, DestroyReleasesEveryEntry) {
  GlobalVars.SetVar("a", "1");
  GlobalVars.SetVar("b", "2");
  DestroyGlobalVars();
  EXPECT_EQ(GlobalVars.Count(), 0u);
  EXPECT_EQ(GlobalVars.GetVar("a"), std::nullopt);
}

// Writers and readers at once: every value read is one that was written whole.
TEST_F(GlobalVarsTest, ConcurrentSettersAndReadersSeeWholeValues) {
  const std::string shortValue(10, 's');
  const std::string longValue(4000, 'l');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // At i = 0 thread 0 writes the 4000 characters and thread 1 the 10, so values of different
        // length keep replacing each other.
        GlobalVars.SetVar("shared", (i + t) % 2 ? shortValue : longValue);
        // Each thread has 50 names of its own and sets them ten times; the first round inserts
        // entries while the readers search.
        GlobalVars.SetVar("own" + std::to_string(t) + "." + std::to_string(i % 50), "x");
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const auto value = GlobalVars.GetVar("shared");
        // A reader may run before the first write, so an absent value is allowed here.
        if (value) {
          EXPECT_TRUE(*value == shortValue || *value == longValue);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // One shared entry and 4 * 50 own names make 201.
  EXPECT_EQ(GlobalVars.Count(), 1u + 4 * 50);
}

}  // namespace
