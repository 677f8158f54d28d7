// TARVONEL_FUTEX_WAITV from the outside: "auto" (or unset) and "off" both let a post
// reach its SEMAPHORE event at once, with a few such events and with more than the wide
// watch's size; any other value stops the daemon at start.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;

TEST(FutexWaitv, AnUnknownValueStopsTheDaemonAtStart) {
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing\n");
  const auto result = testing_support::RunProgram(testing_support::BinaryPath("tarvonel"), {}, daemon.Dir.Path(), 10000,
                                                   ChildSetup{{}, {}, {{"TARVONEL_FUTEX_WAITV", "no"}}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "tarvonel: TARVONEL_FUTEX_WAITV=\"no\" is not known; use auto or off\n");
}

struct TWay {
  const char* name;
  const char* value;  // null: unset
  int events;         // SEMAPHORE events; the last one is posted
};

void PrintTo(const TWay& way, std::ostream* out) { *out << way.name; }

class FutexWaitvWays : public testing::TestWithParam<TWay> {};

TEST_P(FutexWaitvWays, APostRunsItsEvent) {
  DaemonFixture daemon;
  std::ostringstream events;
  for (int i = 0; i < GetParam().events; ++i)
    events << "EVENT E" << i << " GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\WAY." << i << "\n  ECHO \"ran " << i << "\"\nEND\n";
  daemon.WriteEvents(events.str());
  ChildSetup setup;
  if (GetParam().value != nullptr) setup.environment.emplace_back("TARVONEL_FUTEX_WAITV", GetParam().value);
  daemon.Start({}, "out.txt", setup);
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена.", 30000));
  // The last member, then one in the middle: both run, each once posted.
  for (const int posted : {GetParam().events - 1, GetParam().events / 2}) {
    const std::string name = "\\SEM32\\E2E\\WAY." + std::to_string(posted);
    const auto result = daemon.RunTool("tavsem", {"post", name});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(daemon.WaitForOutput("Гpуппа 1 - Событие E" + std::to_string(posted) + " выполнено.", 20000)) << posted;
  }
  EXPECT_TRUE(daemon.Stop());
}

INSTANTIATE_TEST_SUITE_P(Table, FutexWaitvWays,
                         testing::Values(TWay{"FewUnset", nullptr, 3}, TWay{"FewOff", "off", 3},
                                         TWay{"ManyAuto", "auto", 200}, TWay{"ManyOff", "OFF", 200}),
                         [](const testing::TestParamInfo<TWay>& info) { return std::string(info.param.name); });

}  // namespace
