// The events a run enters through RUN: the first of a name, through other events, never
// back into the chain, and no deeper than the daemon nests.

#include "status/run_reach.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status/check_test_support.h"

namespace {

class RunReachTest : public tavcheck_testing::TCheckFixture {};

TEST_F(RunReachTest, FollowsRunsAsTheDaemonDoes) {
  const TCheckReport report = Check(
      "EVENT A TYPE NONE\n  RUN b\n  RUN nobody\nEND\n"        // 0
      "EVENT B TYPE NONE\n  RUN A\n  RUN C\nEND\n"             // 1: back to A is refused
      "EVENT C TYPE TIME 10:00\n  ECHO \"c\"\nEND\n"           // 2
      "EVENT C TYPE NONE\n  RUN D\nEND\n"                      // 3: RUN C finds the first C
      "EVENT D TYPE NONE\n  ECHO \"d\"\nEND\n");               // 4
  ASSERT_TRUE(report.File.Loaded());
  const auto reach = RunReach(*report.File.Events);
  EXPECT_EQ(reach[0], (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(reach[1], (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(reach[2].empty());
  EXPECT_EQ(reach[3], (std::vector<std::size_t>{4}));
}

// A chain of distinct events stops where a RUN would go deeper than 256 levels.
TEST_F(RunReachTest, StopsAtTheDeepestNesting) {
  std::string events;
  for (int i = 0; i < 300; ++i) {
    events += "EVENT E" + std::to_string(i) + " TYPE NONE\n  RUN E" + std::to_string(i + 1) + "\nEND\n";
  }
  const TCheckReport report = Check(events);
  ASSERT_TRUE(report.File.Loaded());
  const auto reach = RunReach(*report.File.Events);
  ASSERT_EQ(reach[0].size(), 256u);
  EXPECT_EQ(reach[0].back(), 256u);
  EXPECT_EQ(reach[299 - 10].size(), 10u);  // E290 reaches E291 to E299
}

}  // namespace
