// The daemon under limits it cannot work in: too few tasks (a pids control group), too
// little address space, too few descriptors. It either says on standard error and in its
// log which thread or resource it could not get and ends in order with exit code 71
// before STARTUP, or it serves: its flag events fire and SIGTERM stops it. It never runs on
// without a thread, a flag test or its stop signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;

constexpr int kStartFailed = 71;

// Eight groups, each with a flag event, and a STARTUP that must not run when the start fails.
std::string EightGroups() {
  std::string events =
      "EVENT STARTUP TYPE NONE\n"
      "  ECHO \"startup ran\"\n"
      "END\n";
  for (int group = 1; group <= 8; ++group) {
    const std::string n = std::to_string(group);
    events += "EVENT F" + n + " GROUP " + n + " TYPE FLAG f" + n + ".flg\n  ECHO \"flag " + n + " seen\"\nEND\n";
  }
  return events;
}

ChildSetup WithErrorsIn(const DaemonFixture& daemon) {
  ChildSetup setup;
  setup.errorFile = daemon.Dir.File("err.txt");
  return setup;
}

// The daemon ended by itself before STARTUP, in order, and said why.
void ExpectRefusedStart(DaemonFixture& daemon, testing_support::ChildProcess& process, const std::string& why) {
  ASSERT_TRUE(process.WaitExit(20000));
  EXPECT_EQ(process.ExitCode(), kStartFailed);
  const std::string errors = daemon.Dir.Read("err.txt");
  EXPECT_NE(errors.find("tarvonel: " + why), std::string::npos) << errors;
  EXPECT_NE(errors.find("tarvonel: the daemon ends before STARTUP, with exit code 71"), std::string::npos) << errors;
  const std::string output = daemon.Output();
  EXPECT_NE(output.find(Cp866("] Ошибка " + why)), std::string::npos) << output;
  EXPECT_EQ(output.find("startup ran"), std::string::npos);
  const auto lines = Lines(output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(10), Cp866(" [1] Выход."));
}

// The daemon serves: a flag in the last group fires, and SIGTERM ends it in order.
void ExpectServes(DaemonFixture& daemon, testing_support::ChildProcess& process) {
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки флагов запущена.", 20000)) << daemon.Output();
  daemon.Dir.Write("f8.flg", "");
  EXPECT_TRUE(daemon.WaitForOutput("] flag 8 seen", 20000)) << daemon.Output();
  process.Signal(SIGTERM);
  daemon.ExpectEndsInOrder(process, 20000);
}

// A pids control group of our own, v2 (delegated to us) or v1 (as root); removed at the end.
class PidsGroup {
 public:
  explicit PidsGroup(int maxTasks) {
    const std::string name = "/tarvonel-test-" + std::to_string(getpid());
    for (const std::string& parent : Candidates()) {
      const std::string path = parent + name;
      if (mkdir(path.c_str(), 0755) != 0) continue;
      // A plain folder where no cgroup file system is mounted has no such files.
      if (access((path + "/pids.max").c_str(), W_OK) == 0 && access((path + "/cgroup.procs").c_str(), W_OK) == 0 &&
          std::ofstream(path + "/pids.max") << maxTasks) {
        Path = path;
        return;
      }
      rmdir(path.c_str());
    }
  }
  ~PidsGroup() {
    if (!Path.empty()) rmdir(Path.c_str());
  }
  bool Usable() const { return !Path.empty(); }
  std::string Procs() const { return Path + "/cgroup.procs"; }

 private:
  static std::vector<std::string> Candidates() {
    std::vector<std::string> parents;
    std::ifstream self("/proc/self/cgroup");
    for (std::string line; std::getline(self, line);) {
      if (line.rfind("0::", 0) == 0) parents.push_back("/sys/fs/cgroup" + line.substr(3));
    }
    parents.push_back("/sys/fs/cgroup/pids");
    return parents;
  }
  std::string Path;
};

TEST(StartLimits, AThreadThatCannotBeMadeEndsTheStartUp) {
  // Room for the main thread, the watchdog, the four watchers and a few groups at most.
  PidsGroup group(9);
  if (!group.Usable()) {
    GTEST_SKIP() << "no pids control group can be made here (needs root with cgroup v1, or a delegated cgroup v2)";
  }
  DaemonFixture daemon;
  daemon.WriteEvents(EightGroups());
  ChildSetup setup = WithErrorsIn(daemon);
  setup.controlGroup = group.Procs();
  auto& process = daemon.Start({}, "out.txt", setup);
  ExpectRefusedStart(daemon, process, "cannot start the thread of group ");
  // Each thread refused is named, the last group's too.
  const std::string errors = daemon.Dir.Read("err.txt");
  EXPECT_NE(errors.find("tarvonel: cannot start the thread of group 8 (error 8)"), std::string::npos) << errors;
}

TEST(StartLimits, TooLittleAddressSpaceForItsThreadsEndsTheStartUp) {
  if (testing_support::kAddressSanitizer || testing_support::kThreadSanitizer) {
    GTEST_SKIP() << "a sanitizer's runtime needs far more address space than any limit here";
  }
  DaemonFixture daemon;
  daemon.WriteEvents(EightGroups());
  ChildSetup setup = WithErrorsIn(daemon);
  // The namespace of named objects (about 91 MiB) and the libraries fit; the 8 MiB stacks
  // of all its threads do not.
  setup.addressSpace = std::size_t{160} << 20;
  auto& process = daemon.Start({}, "out.txt", setup);
  ExpectRefusedStart(daemon, process, "cannot start the ");
}

// A sanitizer's runtime reports errors of its own (a type check that cannot read what it
// needs) when the process has no descriptors to spare.
constexpr const char* kSanitizerNeedsDescriptors = "a sanitizer's runtime fails on its own without descriptors to spare";
bool UnderASanitizer() { return testing_support::kAddressSanitizer || testing_support::kThreadSanitizer; }

class DescriptorLimits : public testing::TestWithParam<int> {};

// Whatever the limit, the daemon never runs without its stop signal or its flag tests.
TEST_P(DescriptorLimits, EitherRefuseTheStartOrServe) {
  if (UnderASanitizer() && GetParam() < 16) GTEST_SKIP() << kSanitizerNeedsDescriptors;
  DaemonFixture daemon;
  daemon.WriteEvents(EightGroups());
  ChildSetup setup = WithErrorsIn(daemon);
  setup.openFiles = static_cast<std::size_t>(GetParam());
  auto& process = daemon.Start({}, "out.txt", setup);
  if (testing_support::WaitUntil([&] { return !process.Running(); }, 3000) && process.ExitCode() == kStartFailed) {
    ExpectRefusedStart(daemon, process, "");
    return;
  }
  ExpectServes(daemon, process);
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimits, testing::Values(8, 9, 10, 11, 12, 14, 20, 24, 64));

// Under a limit that leaves a flag test no descriptor, the start is refused and says so.
TEST(StartLimits, TooFewDescriptorsEndTheStartUp) {
  if (UnderASanitizer()) GTEST_SKIP() << kSanitizerNeedsDescriptors;
  DaemonFixture daemon;
  daemon.WriteEvents(EightGroups());
  ChildSetup setup = WithErrorsIn(daemon);
  setup.openFiles = 10;
  auto& process = daemon.Start({}, "out.txt", setup);
  ExpectRefusedStart(daemon, process, "");
  const std::string errors = daemon.Dir.Read("err.txt");
  EXPECT_TRUE(errors.find("tarvonel: too few descriptors left") != std::string::npos ||
              errors.find("tarvonel: cannot watch SIGTERM and SIGHUP") != std::string::npos)
      << errors;
}

}  // namespace
