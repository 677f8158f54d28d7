// The log file under what happens to log files: a FIFO whose reader stops reading, a file
// that cannot grow (the file size limit, as a full disk), and rotation by renaming, by
// hand and by logrotate with the shipped policy, in the middle of a burst of lines.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/daemon_fixture.h"
#include "tests/support/test_support.h"

namespace {

// A semaphore event that writes `count` numbered lines as fast as REXX can, then runs the
// commands of `last`.
std::string BurstEvent(const std::string& name, int count, const std::string& last = "") {
  return "EVENT " + name + " TYPE SEMAPHORE \\SEM32\\E2E\\" + name + "\n  REXX\n  do i = 1 to " +
         std::to_string(count) + "\n  call TavEcho 'line' i\n  end\n  XXER\n" + last + "END\n";
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// "S HH:MM:SS [N]": the start of a log line.
bool IsLineStart(const std::string& text, std::size_t at) {
  if (at + 14 > text.size() || text.compare(at + 1, 1, " ") != 0) return false;
  static const std::string kSeverities = "!#%*+:";
  if (kSeverities.find(text[at]) == std::string::npos) return false;
  for (std::size_t i : {2, 3, 5, 6, 8, 9}) {
    if (std::isdigit(static_cast<unsigned char>(text[at + i])) == 0) return false;
  }
  return text[at + 4] == ':' && text[at + 7] == ':' && text.compare(at + 10, 2, " [") == 0;
}

// The numbers of the "line N" lines of a log, in order.
std::vector<int> LineNumbers(const std::string& log) {
  std::vector<int> numbers;
  for (const std::string& line : Lines(log)) {
    const std::size_t at = line.find("] line ");
    if (at != std::string::npos) numbers.push_back(std::stoi(line.substr(at + 7)));
  }
  return numbers;
}

// A FIFO whose reader holds it open and reads nothing: the daemon drops log lines instead
// of waiting, says so once, and stops in order.
TEST(LogFileTrouble, FifoWhoseReaderStopsReadingCostsLinesNotTheDaemon) {
  DaemonFixture daemon;
  daemon.WriteEvents(BurstEvent("BURST", 5000));
  const std::string fifo = daemon.Dir.File("tav.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto& running = daemon.Start({"/log=tav.log"});
  ASSERT_TRUE(daemon.WaitUntilStoppable());
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\BURST"}).exitCode, 0);
  EXPECT_TRUE(daemon.WaitForOutput("Событие BURST выполнено.", 60000));
  EXPECT_TRUE(daemon.Stop(60000));
  close(reader);
  daemon.ExpectEndsInOrder(running);
  const std::string output = daemon.Output();
  EXPECT_EQ(CountOf(output, Cp866("Ошибка записи в лог-файл tav.log (код 231), строки пропускаются.")), 1u);
  EXPECT_EQ(CountOf(output, "] line "), 5000u);
}

// The daemon may write its log file only up to a size (prlimit --fsize, as a full disk
// would): it is not ended by SIGXFSZ, a line cut short leaves nothing of itself, and once
// the file may grow again every line in it is whole, the lost ones counted. The screen is
// /dev/null, which the limit does not reach.
TEST(LogFileTrouble, LineCutShortByAFullFileLeavesNothingOfItself) {
  constexpr std::size_t kBurst = 300;  // about 9,000 bytes
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT STARTUP TYPE NONE\n  SEMAPHORE CREATE \\SEM32\\E2E\\DONE\nEND\n" +
                     BurstEvent("BURST", kBurst, "  SEMAPHORE POST \\SEM32\\E2E\\DONE\n"));
  testing_support::ChildSetup setup;
  setup.output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(setup.output, 0);
  auto& running = daemon.Start({"/log=tav.log"}, "out.txt", setup);
  close(setup.output);
  ASSERT_TRUE(daemon.WaitUntilStoppable());
  // The last thread to start has said so: the daemon is quiet until the burst.
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки RexxEvaluate запущена.", 10000, "tav.log"));
  const std::string name = daemon.Dir.File("tav.log");
  const auto size = std::filesystem::file_size(name);
  rlimit limit{};
  ASSERT_EQ(prlimit(running.Pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
  const rlim_t unlimited = limit.rlim_cur;
  limit.rlim_cur = size + 3000;  // a line is cut where the limit falls
  ASSERT_EQ(prlimit(running.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  const auto burst = [&] {
    ASSERT_EQ(daemon.RunTool("tavsem", {"reset", "\\SEM32\\E2E\\DONE"}).exitCode, 0);
    ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\BURST"}).exitCode, 0);
    ASSERT_EQ(daemon.RunTool("tavsem", {"wait", "\\SEM32\\E2E\\DONE", "30000"}).exitCode, 0);
  };
  burst();
  ASSERT_TRUE(running.Running()) << "ended by signal " << running.ExitCode();
  EXPECT_LE(std::filesystem::file_size(name), size + 3000);
  limit.rlim_cur = unlimited;
  ASSERT_EQ(prlimit(running.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  burst();
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(running.ExitCode(), 0);

  const std::string log = daemon.Dir.Read(name.substr(name.rfind('/') + 1));
  ASSERT_EQ(log.substr(log.size() - 2), "\n\r");
  for (std::size_t at = 0; at < log.size();) {
    ASSERT_TRUE(IsLineStart(log, at)) << log.substr(at, 80);
    const std::size_t end = log.find("\n\r", at);
    ASSERT_NE(end, std::string::npos);
    // No line holds the start of another.
    for (std::size_t i = at + 1; i < end; ++i) ASSERT_FALSE(IsLineStart(log, i)) << log.substr(at, end - at);
    at = end + 2;
  }
  const std::vector<int> numbers = LineNumbers(log);
  EXPECT_GT(numbers.size(), kBurst);
  EXPECT_LT(numbers.size(), 2 * kBurst);
  EXPECT_EQ(CountOf(log, Cp866("Ошибка записи в лог-файл tav.log: пропущено строк: ")), 1u);
  EXPECT_NE(log.find(Cp866("Выход.")), std::string::npos);
}

// A burst of lines while the log file is rotated by renaming it: every line is in one of
// the two files, once and in order, and the lines after the rotation go to the new file.
void ExpectRotationLosesNothing(DaemonFixture& daemon, const std::function<void()>& rotate) {
  constexpr int kLines = 100000;
  daemon.WriteEvents(BurstEvent("BURST", kLines) +
                     "EVENT LATE TYPE SEMAPHORE \\SEM32\\E2E\\LATE\n  ECHO \"after the rotation\"\nEND\n");
  auto& running = daemon.Start({"/log=tav.log"});
  ASSERT_TRUE(daemon.WaitUntilStoppable());
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\BURST"}).exitCode, 0);
  // Rotated once a good part of the burst is in the file.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return std::filesystem::file_size(daemon.Dir.File("tav.log")) > 200000; }, 30000));
  rotate();
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие BURST выполнено.", 120000));
  // The name is looked at once a second: a line written later is in the new file.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] {
        daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\LATE"});
        return daemon.Dir.Read("tav.log").find("after the rotation") != std::string::npos;
      },
      10000));
  ASSERT_TRUE(daemon.Stop());
  daemon.ExpectEndsInOrder(running);

  const std::string before = daemon.Dir.Read("tav.log.1");
  const std::string after = daemon.Dir.Read("tav.log");
  std::vector<int> numbers = LineNumbers(before);
  const std::vector<int> later = LineNumbers(after);
  EXPECT_FALSE(numbers.empty());
  numbers.insert(numbers.end(), later.begin(), later.end());
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kLines));
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(numbers[static_cast<std::size_t>(i)], i + 1);
  EXPECT_EQ(CountOf(before, Cp866("Выход.")), 0u);
  EXPECT_EQ(CountOf(after, Cp866("Выход.")), 1u);
}

TEST(LogFileTrouble, RenamingTheLogFileInABurstLosesNoLine) {
  DaemonFixture daemon;
  ExpectRotationLosesNothing(daemon, [&] {
    std::filesystem::rename(daemon.Dir.File("tav.log"), daemon.Dir.File("tav.log.1"));
  });
}

std::string Logrotate() {
  for (const char* path : {"/usr/sbin/logrotate", "/sbin/logrotate", "/usr/bin/logrotate"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// The package's own policy, pointed at the scratch directory, forced once mid-burst.
TEST(LogFileTrouble, LogrotateWithTheShippedPolicyLosesNoLine) {
  const std::string logrotate = Logrotate();
  if (logrotate.empty()) GTEST_SKIP() << "logrotate is not installed";
  DaemonFixture daemon;
  std::ifstream shipped(testing_support::SourcePath("packaging/tarvonel.logrotate"));
  std::stringstream policy;
  policy << shipped.rdbuf();
  std::string text = policy.str();
  const std::string path = "/var/log/tarvonel/*.log";
  ASSERT_NE(text.find(path), std::string::npos);
  text.replace(text.find(path), path.size(), daemon.Dir.File("*.log"));
  daemon.Dir.Write("rotate.conf", text);
  chmod(daemon.Dir.File("rotate.conf").c_str(), 0644);
  ExpectRotationLosesNothing(daemon, [&] {
    const auto result = testing_support::RunProgram(
        logrotate, {"--force", "--state", daemon.Dir.File("rotate.state"), daemon.Dir.File("rotate.conf")},
        daemon.Dir.Path(), 30000);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  });
}

}  // namespace
