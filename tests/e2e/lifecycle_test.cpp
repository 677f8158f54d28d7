// The daemon's life from the outside: start, the single-instance guard, stop by exittav,
// kill -9 and restart, ignored Ctrl+C, the log file and the command line.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/e2e/daemon_fixture.h"

namespace {

// Runs the daemon as a separate process in a directory of its own and watches it through its
// output files, its log and its exit code. Most tests write an events file that holds only a
// comment, start the daemon, wait until it says that the configuration is read, and only then stop
// it or send it a signal. Acting before that line would test a daemon that is still starting. The
// command line cases differ: there the program must give up by itself before it reads any
// configuration.
const std::string kNoEvents = "; nothing to do\n";

// GoogleTest builds a new object for each test, so no daemon, directory or output is carried from
// one test to the next.
class Lifecycle : public ::testing::Test {
 protected:
  DaemonFixture Daemon;
};

TEST_F(Lifecycle, ExittavEndsTheDaemonWithTheExitLineOfThreadOne) {
  Daemon.WriteEvents(kNoEvents);
  auto& daemon = Daemon.Start();
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
  ASSERT_TRUE(Daemon.Stop());
  EXPECT_EQ(daemon.ExitCode(), 0);
  const auto lines = Lines(Daemon.Output());
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  EXPECT_EQ(last.substr(0, 2), "+ ");
  // The first 10 characters are the mark "+ " and eight more that are not compared. The rest must
  // match to the end of the line, including the thread number 1.
  EXPECT_EQ(last.substr(10), Cp866(" [1] Выход."));
}

TEST_F(Lifecycle, SecondStartSaysAlreadyRunningAndLeavesTheFirstAlone) {
  Daemon.WriteEvents(kNoEvents);
  auto& first = Daemon.Start();
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
  // The second process writes to its own file, so its refusal cannot mix with the output of the
  // first.
  auto& second = Daemon.Start({}, "second.txt");
  ASSERT_TRUE(second.WaitExit(5000));
  // Being refused is no failure: the code is 0, and only the line marked "! " tells the two
  // outcomes apart.
  EXPECT_EQ(second.ExitCode(), 0);
  const auto lines = Lines(Daemon.Output("second.txt"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Tarvonel v 0.97b"), std::string::npos);
  const std::string& refused = lines.back();
  EXPECT_EQ(refused.substr(0, 2), "! ");
  EXPECT_NE(refused.find(Cp866("Tarvonel уже запущен!!! пpощайте...")), std::string::npos);
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(Daemon.Stop());
}

TEST_F(Lifecycle, ExittavWithoutDaemonPrintsNothing) {
  const auto result = Daemon.RunTool("exittav", {"any", "argument"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
}

TEST_F(Lifecycle, KilledDaemonCanBeStartedAgainAtOnce) {
  Daemon.WriteEvents(kNoEvents);
  auto& first = Daemon.Start();
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
  // SIGKILL cannot be caught, so the daemon gets no chance to clean up. What it leaves behind must
  // not make the next start believe that it is still running.
  first.Signal(SIGKILL);
  // The old process must be gone before the new one starts, or a refusal would be correct.
  ASSERT_TRUE(first.WaitExit(5000));
  Daemon.Start({}, "again.txt");
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана.", 10000, "again.txt"));
  EXPECT_EQ(Daemon.Output("again.txt").find(Cp866("уже запущен")), std::string::npos);
  EXPECT_TRUE(Daemon.Stop());
}

TEST_F(Lifecycle, CtrlCAndCtrlBackslashDoNotStopTheDaemon) {
  Daemon.WriteEvents(kNoEvents);
  auto& daemon = Daemon.Start();
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
  daemon.Signal(SIGINT);
  daemon.Signal(SIGQUIT);
  // The full 1.5 seconds must pass without an exit, since a signal may take effect a little later
  // than it is sent.
  EXPECT_FALSE(daemon.WaitExit(1500));
  EXPECT_TRUE(Daemon.Stop());
}

TEST_F(Lifecycle, LogFileIsAppendedAndBeginsWithTheSettings) {
  Daemon.WriteEvents(kNoEvents);
  Daemon.Dir.Write("tav.log", "old content\n");
  Daemon.Start({"/log=tav.log"});
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
  ASSERT_TRUE(Daemon.Stop());
  const std::string log = Daemon.Dir.Read("tav.log");
  // Searching backwards from position 0 can match only at the start, so this checks that the old
  // text is still the prefix. It has 12 characters with its newline, which is where the new lines
  // are cut off below.
  ASSERT_EQ(log.rfind("old content\n", 0), 0u);
  const auto lines = Lines(log.substr(12));
  // Guards the fixed indexes below, the highest of which is 11. They also pin the order in which
  // the settings are printed.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_NE(lines[0].find(Cp866("Пеpеменная: SaveEvents=\\events.las.")), std::string::npos);
  EXPECT_NE(lines[7].find(Cp866("Пеpеменная: Log=tav.log.")), std::string::npos);
  EXPECT_NE(lines[11].find(Cp866("Пеpеменная: MaxThreadIdleTime=21600.")), std::string::npos);
  EXPECT_NE(lines.back().find(Cp866("Выход.")), std::string::npos);
}

TEST_F(Lifecycle, LogFileThatCannotBeOpenedLeavesTheScreen) {
  Daemon.WriteEvents(kNoEvents);
  Daemon.Start({"/log=no/such/dir/tav.log"});
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
  EXPECT_TRUE(Daemon.Stop());
  EXPECT_NE(Daemon.Output().find(Cp866("Выход.")), std::string::npos);
}

TEST_F(Lifecycle, ClosedStandardOutputDoesNotStopTheDaemon) {
  Daemon.WriteEvents(kNoEvents);
  // Started directly and not through the fixture, so there is no screen output to wait for. The
  // log is the only sign of progress, and the test runs exittav itself.
  testing_support::ChildProcess daemon(testing_support::BinaryPath("tarvonel"), {"/log=tav.log"},
                                       Daemon.Dir.Path(), "", true);
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return Daemon.Dir.Read("tav.log").find(Cp866("Конфигуpация пpочитана.")) != std::string::npos; },
      10000));
  EXPECT_FALSE(daemon.WaitExit(1000));
  ASSERT_TRUE(DaemonFixture::WaitUntilStoppable());
  Daemon.RunTool("exittav", {});
  ASSERT_TRUE(daemon.WaitExit(5000));
  EXPECT_EQ(daemon.ExitCode(), 0);
  EXPECT_NE(Daemon.Dir.Read("tav.log").find(Cp866("Выход.")), std::string::npos);
}

TEST_F(Lifecycle, DebugShowsTheStartUpTracesInOrder) {
  Daemon.WriteEvents(kNoEvents);
  Daemon.Start({"/debug"});
  ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
  ASSERT_TRUE(Daemon.Stop());
  const std::string out = Daemon.Output();
  std::size_t position = 0;
  // The search for each label begins where the previous one was found, so a label that appears
  // only earlier in the output fails.
  for (const char* label : {"Create: ExitSem.Status=", "Create: StartSem.Status=", "Create: CanPost.Status=",
                            "TestQueue.Status=", "SysEventList="}) {
    const std::size_t found = out.find(label, position);
    ASSERT_NE(found, std::string::npos) << label;
    position = found;
  }
  // Each trace shows the address of the place that traced.
  const auto site = [&out](const std::string& label) {
    // Takes the last "Addr=" before the label and returns the text from there up to the label. If
    // either is missing the result is empty, which the check on exitSite catches for the first
    // label.
    const std::size_t at = out.find(" " + label);
    const std::size_t addr = out.rfind("Addr=", at);
    return at == std::string::npos || addr == std::string::npos ? std::string() : out.substr(addr, at - addr);
  };
  const std::string exitSite = site("Create: ExitSem.Status=");
  EXPECT_FALSE(exitSite.empty());
  // Different addresses show that each trace names its own place and not one spot shared by them
  // all.
  EXPECT_NE(exitSite, site("Create: StartSem.Status="));
  EXPECT_NE(site("Create: StartSem.Status="), site("Create: CanPost.Status="));
}

struct BadCommandLine {
  std::string name;
  std::vector<std::string> args;
  std::string errorLine;  // empty: no message of its own
};

class BadCommandLines : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(BadCommandLines, PrintTheUsageAndEndWith255) {
  DaemonFixture daemon;
  daemon.WriteEvents(kNoEvents);
  // The log option comes first, so it is applied before the bad token is met.
  std::vector<std::string> args{"/log=never.log"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const auto result = daemon.RunTool("tarvonel", args);
  EXPECT_EQ(result.exitCode, 255);
  // The run of spaces between the two sentences is part of the expected text and is matched
  // exactly.
  const std::string usage = Cp866(
      "Использование: Tarvonel /<переменная>[=<выражение>] <...>                       "
      "Пример: Tarvonel /log=tav.log /config=tav.cfg /usepm");
  EXPECT_NE(result.output.find(usage), std::string::npos);
  if (!GetParam().errorLine.empty()) {
    EXPECT_NE(result.output.find(Cp866(GetParam().errorLine)), std::string::npos);
  }
  EXPECT_EQ(result.output.find(Cp866("Чтение конфигуpации.")), std::string::npos);
  // Although the log option was accepted first, no file may appear: a bad token later in the line
  // must stop the program before the log is created.
  EXPECT_FALSE(std::filesystem::exists(daemon.Dir.File("never.log")));
}

// Covers a known option with a value that is no number, an unknown option, and a token without a
// leading '/' or '-'. Only the last has a message of its own besides the usage.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLines,
    ::testing::Values(BadCommandLine{"BadNumber", {"/Treshold=abc"}, ""},
                      BadCommandLine{"UnknownOption", {"/nosuch"}, ""},
                      BadCommandLine{"NoDelimiter", {"events.tav"},
                                     "Ошибка Ожидалось '/' или '-' в строке \"events.tav\"."}),
    [](const ::testing::TestParamInfo<BadCommandLine>& info) { return info.param.name; });

}  // namespace
