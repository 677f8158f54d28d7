// How the daemon learns of flag files, from the outside: TARVONEL_WATCH chooses inotify
// (the default) or the pass every 5 s alone, and any other value stops it at start.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;

// Whether one of the process's descriptors is an inotify instance.
bool HoldsInotify(pid_t pid) {
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
    if (std::filesystem::read_symlink(entry.path(), failed).string() == "anon_inode:inotify") return true;
  }
  return false;
}

TEST(FlagWatch, AnUnknownWatchModeStopsTheDaemonAtStart) {
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing\n");
  const auto result = testing_support::RunProgram(testing_support::BinaryPath("tarvonel"), {}, daemon.Dir.Path(), 10000,
                                                   ChildSetup{{}, {}, {{"TARVONEL_WATCH", "fanotify"}}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "tarvonel: TARVONEL_WATCH=\"fanotify\" is not known; use inotify or poll\n");
}

struct TMode {
  const char* name;
  const char* value;  // null: unset
  bool inotify;
};

void PrintTo(const TMode& mode, std::ostream* out) { *out << mode.name; }

class FlagWatchModes : public testing::TestWithParam<TMode> {};

// Either way the flag is taken; only the inotify mode holds an inotify instance.
TEST_P(FlagWatchModes, TakeTheFlag) {
  DaemonFixture daemon;
  ASSERT_EQ(mkdir(daemon.Dir.File("in").c_str(), 0700), 0);
  daemon.WriteEvents("EVENT GO GROUP 2 TYPE FLAG in/go.flg\n  ECHO \"flag seen\"\nEND\n");
  ChildSetup setup;
  if (GetParam().value != nullptr) setup.environment.emplace_back("TARVONEL_WATCH", GetParam().value);
  auto& process = daemon.Start({"/saveevents=events.las"}, "out.txt", setup);
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки флагов запущена."));
  EXPECT_EQ(HoldsInotify(process.Pid()), GetParam().inotify);

  daemon.Dir.Write("in/go.flg", "");
  EXPECT_TRUE(daemon.WaitForOutput("flag seen", 20000));
  EXPECT_TRUE(testing_support::WaitUntil([&] { return access(daemon.Dir.File("in/go.flg").c_str(), F_OK) != 0; }, 20000));
  ASSERT_TRUE(daemon.Stop());
  daemon.ExpectEndsInOrder(process);
}

INSTANTIATE_TEST_SUITE_P(Table, FlagWatchModes,
                         testing::Values(TMode{"Unset", nullptr, true}, TMode{"Inotify", "inotify", true},
                                         TMode{"Poll", "poll", false}),
                         [](const testing::TestParamInfo<TMode>& info) { return std::string(info.param.name); });

}  // namespace
