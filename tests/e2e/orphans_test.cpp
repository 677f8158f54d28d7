// Processes that the daemon's programs leave behind: as process 1 of a PID namespace, and
// as a subreaper with TARVONEL_SUBREAPER=1, the daemon reaps every one of them while each
// EXEC still gets the exit status of its own program, and SIGTERM still ends it in order.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::BinaryPath;
using testing_support::ChildProcess;
using testing_support::ChildSetup;
using testing_support::WaitUntil;

constexpr int kGroups = 4;

// The programs of each group's event, in order, and the exit code of each. The first and
// the fourth leave 125 sleeping processes each behind them, which end while the others run.
struct Program {
  const char* command;
  int exitCode;
};
const Program kPrograms[] = {
    {"sh -c \"seq 125 | while read i; do sleep 0.2 & done; exit 5\"", 5},
    {"sh -c \"sleep 0.1; exit 6\"", 6},
    {"sh -c \"sleep 0.1; exit 7\"", 7},
    {"sh -c \"seq 125 | while read i; do sleep 0.2 & done; exit 8\"", 8},
    {"sh -c \"sleep 0.1; exit 9\"", 9},
    {"sh -c \"sleep 0.1; exit 10\"", 10},
};

std::string EventName(int group) { return "ORPHANS" + std::to_string(group); }
std::string SemaphoreName(int group) { return "\\SEM32\\E2E\\ORPHANS" + std::to_string(group); }

std::string OrphanEvents() {
  std::string text;
  for (int group = 1; group <= kGroups; ++group) {
    text += "EVENT " + EventName(group) + " GROUP " + std::to_string(group) + " TYPE SEMAPHORE " +
            SemaphoreName(group) + "\n";
    for (const Program& program : kPrograms) text += "  EXEC " + std::string(program.command) + "\n";
    text += "END\n";
  }
  text += "EVENT CLEANUP TYPE NONE\n  ECHO \"cleanup ran\"\nEND\n";
  return text;
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// Every EXEC of every group gave the exit code of its own program.
void ExpectEveryExitCode(const std::string& output) {
  for (const Program& program : kPrograms) {
    const std::string line = std::string("Внешний пpоцесс ") + program.command + " веpнул " +
                             std::to_string(program.exitCode) + ".";
    EXPECT_EQ(Count(output, Cp866(line)), static_cast<std::size_t>(kGroups)) << line;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The children of a process, of all its threads.
std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> children;
  std::istringstream tasks(testing_support::RunProgram("/bin/sh", {"-c", "cat /proc/$0/task/*/children", std::to_string(pid)}, "/").output);
  for (pid_t child; tasks >> child;) children.push_back(child);
  return children;
}

// How many children of the process are zombies (state Z in /proc/<pid>/stat).
std::size_t Zombies(pid_t pid) {
  std::size_t zombies = 0;
  for (pid_t child : Children(pid)) {
    const std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
    const std::size_t name = stat.rfind(')');
    if (name != std::string::npos && stat.compare(name, 3, ") Z") == 0) ++zombies;
  }
  return zombies;
}

void PostEveryGroup(const DaemonFixture& daemon) {
  for (int group = 1; group <= kGroups; ++group) {
    ASSERT_EQ(daemon.RunTool("tavsem", {"post", SemaphoreName(group)}).exitCode, 0);
  }
}

void WaitForEveryGroup(const DaemonFixture& daemon) {
  for (int group = 1; group <= kGroups; ++group) {
    const std::string done = "Гpуппа " + std::to_string(group) + " - Событие " + EventName(group) + " выполнено.";
    ASSERT_TRUE(daemon.WaitForOutput(done, 60000)) << done;
  }
}

TEST(Orphans, AreReapedByTheDaemonAsProcessOneOfAPidNamespace) {
  if (testing_support::RunProgram("/bin/sh", {"-c", "exec unshare --pid --fork --mount-proc true"}, "/").exitCode != 0) {
    GTEST_SKIP() << "no new PID namespace can be made here (unshare --pid --fork --mount-proc needs root)";
  }
  DaemonFixture daemon;
  daemon.WriteEvents(OrphanEvents());
  // unshare forks the daemon as process 1 of the new namespace and ends with its exit code;
  // should the test end early, the daemon is killed with it.
  ChildProcess unshare("/bin/sh", {"-c", "exec unshare --pid --kill-child --mount-proc \"$0\"", BinaryPath("tarvonel")},
                       daemon.Dir.Path(), daemon.Dir.File("out.txt"));
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  std::vector<pid_t> started;
  ASSERT_TRUE(WaitUntil([&] { return (started = Children(unshare.Pid())).size() == 1; }, 10000));
  const pid_t tarvonel = started.front();

  PostEveryGroup(daemon);
  WaitForEveryGroup(daemon);
  ExpectEveryExitCode(daemon.Output());
  // 1,000 processes were left behind; each one ends 0.2 s after it started and is reaped
  // then. Without a reaper they would stay as zombies for as long as the daemon runs.
  EXPECT_TRUE(WaitUntil([&] { return Children(tarvonel).empty(); }, 30000))
      << Children(tarvonel).size() << " children left, " << Zombies(tarvonel) << " of them zombies";
  EXPECT_EQ(Zombies(tarvonel), 0u);

  kill(tarvonel, SIGTERM);
  daemon.ExpectEndsInOrder(unshare, 20000);
  ExpectInOrder(daemon.Output(), {"Hайдено событие 'CLEANUP'.", "] cleanup ran"});
}

TEST(Orphans, AreReapedByASubreaper) {
  DaemonFixture daemon;
  daemon.WriteEvents(OrphanEvents());
  auto& process = daemon.Start({}, "out.txt", ChildSetup{{}, {}, {{"TARVONEL_SUBREAPER", "1"}}});
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  PostEveryGroup(daemon);
  WaitForEveryGroup(daemon);
  ExpectEveryExitCode(daemon.Output());
  EXPECT_TRUE(WaitUntil([&] { return Children(process.Pid()).empty(); }, 30000))
      << Children(process.Pid()).size() << " children left, " << Zombies(process.Pid()) << " of them zombies";
  process.Signal(SIGTERM);
  daemon.ExpectEndsInOrder(process, 20000);
}

TEST(Orphans, AnUnknownSubreaperValueIsRefusedAtStart) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT CLEANUP TYPE NONE\n  ECHO \"cleanup ran\"\nEND\n");
  auto& process = daemon.Start({}, "out.txt", ChildSetup{{}, {}, {{"TARVONEL_SUBREAPER", "yes"}}});
  ASSERT_TRUE(process.WaitExit(10000));
  EXPECT_EQ(process.ExitCode(), 1);
  EXPECT_NE(daemon.Output().find("TARVONEL_SUBREAPER=\"yes\" is not known"), std::string::npos) << daemon.Output();
}

}  // namespace
