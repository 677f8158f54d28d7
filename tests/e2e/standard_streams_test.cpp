// Programs started with some of their standard descriptors closed, as scripts and
// supervisors do (`<&- >&-`, `>&- 2>&-`): no file they open may take those numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;

struct Closed {
  const char* name;
  std::vector<int> descriptors;
};

class ClosedStreams : public testing::TestWithParam<Closed> {};

TEST_P(ClosedStreams, DaemonRunsAndExittavStopsIt) {
  DaemonFixture daemon;
  // A REXX error makes the interpreter write to standard error.
  daemon.WriteEvents("EVENT STARTUP TYPE NONE\n  REXX\n  say 'to the screen'\n  x = 1 +\n  XXER\nEND\n");
  auto& process = daemon.Start({"/log=tav.log"}, "out.txt", ChildSetup{GetParam().descriptors, {}, {}});
  const auto logged = [&](const std::string& text) {
    return testing_support::WaitUntil([&] { return daemon.Dir.Read("tav.log").find(Cp866(text)) != std::string::npos; },
                                      10000);
  };
  ASSERT_TRUE(logged("Гpуппа 0 - Событие STARTUP выполнено."));
  const auto list = daemon.RunTool("tavsem", {"list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.output.find("\\sem32\\Tarvonel\\External.Exit"), std::string::npos) << list.output;
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
  EXPECT_TRUE(logged("Выход."));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStreams,
                         testing::Values(Closed{"InputAndOutput", {0, 1}}, Closed{"OutputAndError", {1, 2}},
                                         Closed{"All", {0, 1, 2}}),
                         [](const testing::TestParamInfo<Closed>& info) { return std::string(info.param.name); });

TEST(ClosedStreams, TavsemMessagesNeverLandInTheTable) {
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing to do\n");
  auto& process = daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Конфигуpация пpочитана."));
  // A refusal writes its line to standard error at once.
  const auto refused = testing_support::RunProgram(testing_support::BinaryPath("tavsem"), {"post", "\\SEM32\\E2E\\NONE"},
                                                   daemon.Dir.Path(), 10000, ChildSetup{{1, 2}, {}, {}});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output, "");
  // The table is whole: exittav reaches the daemon.
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
