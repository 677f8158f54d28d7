// The namespace of named objects from the outside: an invalid TARVONEL_NAMESPACE stops
// every program at once, and a namespace removed under the running daemon is reported
// once while the daemon goes on with its events.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct InvalidName {
  const char* name;
  std::string value;
  std::string why;
};

class InvalidNamespace : public testing::TestWithParam<InvalidName> {};

TEST_P(InvalidNamespace, EveryProgramSaysWhyAndEndsWithOne) {
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing to do\n");
  const struct {
    std::string program;
    std::vector<std::string> args;
  } programs[] = {{"tarvonel", {}}, {"exittav", {}}, {"tavsem", {"post", "\\SEM32\\X"}}, {"tavsem", {"list"}}};
  for (const auto& run : programs) {
    const auto result = testing_support::RunProgram(testing_support::BinaryPath(run.program), run.args,
                                                    daemon.Dir.Path(), 10000,
                                                    ChildSetup{{}, {}, {{"TARVONEL_NAMESPACE", GetParam().value}}});
    EXPECT_EQ(result.exitCode, 1) << run.program;
    EXPECT_EQ(result.output,
              run.program + ": the environment variable TARVONEL_NAMESPACE is invalid: " + GetParam().why + "\n");
  }
}

const std::string kAllowed = "; only letters, digits, '-' and '_' are allowed";

INSTANTIATE_TEST_SUITE_P(
    Values, InvalidNamespace,
    testing::Values(InvalidName{"DotDot", "../x", "it holds '.' at position 1" + kAllowed},
                    InvalidName{"TooLong", std::string(300, 'a'), "it has 300 characters, at most 64 are allowed"},
                    InvalidName{"Blank", "two words", "it holds byte 0x20 at position 4" + kAllowed},
                    InvalidName{"NotAscii", "\xD0\xB6", "it holds byte 0xD0 at position 1" + kAllowed}),
    [](const testing::TestParamInfo<InvalidName>& info) { return std::string(info.param.name); });

TEST(Namespace, RemovedUnderTheDaemonIsSaidOnceAndTheEventsGoOn) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT GO GROUP 2 TYPE FLAG go.flg\n  DELAY 10\n  ECHO \"flag seen\"\nEND\n");
  // A namespace of its own, so that the test process, whose other tests may have used the
  // test's namespace, keeps a namespace that is whole.
  const std::string ns = testing_support::TestNamespace() + "-removed";
  auto& process = daemon.Start({"/log=tav.log"}, "out.txt", ChildSetup{{}, {}, {{"TARVONEL_NAMESPACE", ns}}});
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки флагов запущена."));
  const std::string directory = "/dev/shm/tarvonel." + ns + "-" + std::to_string(geteuid());
  std::error_code failed;
  ASSERT_GT(std::filesystem::remove_all(directory, failed), 0u) << directory;

  const std::string cause = "tarvonel: the namespace of named objects " + directory + " was removed while the daemon runs";
  ASSERT_TRUE(testing_support::WaitUntil([&] { return daemon.Output().find(cause) != std::string::npos; }, 10000));
  const std::string errorLine = Cp866("Ошибка " + directory + " # 3.");
  // An error line, on the screen and in the log.
  for (const std::string& where : {daemon.Output(), daemon.Dir.Read("tav.log")}) {
    std::string found;
    for (const std::string& line : Lines(where)) {
      if (line.find(errorLine) != std::string::npos) found = line;
    }
    EXPECT_EQ(found.substr(0, 2), "! ") << where;
  }

  // Its events, and the DELAY that waits on its own exit semaphore, go on.
  daemon.Dir.Write("go.flg", "");
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 2 - Событие GO выполнено.", 15000));
  const std::string out = daemon.Output();
  ExpectInOrder(out, {"Выполняю задеpжку на 10 мсек.", "Конец задеpжки.", "] flag seen"});
  // Said once, though many passes of the main loop have gone by since.
  EXPECT_EQ(Occurrences(out, cause), 1u);
  EXPECT_EQ(Occurrences(out, errorLine), 1u);
  EXPECT_NE(out.find("only a signal can stop it now: kill " + std::to_string(process.Pid())), std::string::npos);

  process.Signal(SIGTERM);
  daemon.ExpectEndsInOrder(process);
}

}  // namespace
