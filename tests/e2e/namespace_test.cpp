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

// Checks both ends of the namespace's life: a bad name refused before a program does anything, and
// a good one that vanishes while in use. The first part runs each program with a bad value in its
// environment and compares the whole output. The second deletes the directory under a running
// daemon, waits for the report, and then triggers a flag event to show that work continues. Only
// after that event are the reports counted, so a repeated one has had time to show.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Moving on by one character also counts overlapping matches: "aa" is found twice in "aaa".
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
  // The list command names no semaphore, so tavsem runs twice to show that the check does not
  // depend on the command.
  const struct {
    std::string program;
    std::vector<std::string> args;
  } programs[] = {{"tarvonel", {}}, {"exittav", {}}, {"tavsem", {"post", "\\SEM32\\X"}}, {"tavsem", {"list"}}};
  for (const auto& run : programs) {
    const auto result = testing_support::RunProgram(testing_support::BinaryPath(run.program), run.args,
                                                    daemon.Dir.Path(), 10000,
                                                    ChildSetup{{}, {}, {{"TARVONEL_NAMESPACE", GetParam().value}}});
    EXPECT_EQ(result.exitCode, 1) << run.program;
    // Equality, not a search: nothing else may be printed, not even the daemon's banner.
    EXPECT_EQ(result.output,
              run.program + ": the environment variable TARVONEL_NAMESPACE is invalid: " + GetParam().why + "\n");
  }
}

const std::string kAllowed = "; only letters, digits, '-' and '_' are allowed";

// Positions count bytes from 1, so the blank in "two words" is at 4. The 300 letters are all
// allowed ones, which leaves the length as the only fault.
INSTANTIATE_TEST_SUITE_P(
    Values, InvalidNamespace,
    testing::Values(InvalidName{"DotDot", "../x", "it holds '.' at position 1" + kAllowed},
                    InvalidName{"TooLong", std::string(300, 'a'), "it has 300 characters, at most 64 are allowed"},
                    InvalidName{"Blank", "two words", "it holds byte 0x20 at position 4" + kAllowed},
                    InvalidName{"NotAscii", "\xD0\xB6", "it holds byte 0xD0 at position 1" + kAllowed}),
    [](const testing::TestParamInfo<InvalidName>& info) { return std::string(info.param.name); });

// The directory of a namespace in /dev/shm.
std::string NamespaceDirectory(const std::string& ns) {
  return "/dev/shm/tarvonel." + ns + "-" + std::to_string(geteuid());
}

// A daemon that ends because of its events file, as the last process of its namespace,
// takes the namespace with it, as a normal stop does.
TEST(Namespace, EventsFileErrorLeavesNoNamespaceBehind) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {{"syntax error", {"/config=broken.tav"}, 1},
               {"missing file", {"/config=missing.tav"}, 2},
               {"a directory", {"/config=folder.tav"}, 5},
               {"bad command line", {"/nosuchoption=1"}, 255},
               {"normal stop", {"/config=empty.tav"}, 0}};
  DaemonFixture daemon;
  daemon.Dir.Write("broken.tav", "EVENT X TYPE SOMETIMES\nEND\n");
  daemon.Dir.Write("empty.tav", "; nothing to do\n");
  std::filesystem::create_directory(daemon.Dir.File("folder.tav"));
  int serial = 0;
  for (const auto& c : cases) {
    const std::string ns = testing_support::TestNamespace() + "-ends" + std::to_string(++serial);
    ChildSetup own{{}, {}, {{"TARVONEL_NAMESPACE", ns}}};
    auto& ended = daemon.Start(c.args, "out" + std::to_string(serial) + ".txt", own);
    if (c.exitCode == 0) {
      ASSERT_TRUE(daemon.WaitForOutput("Конфигуpация пpочитана.", 10000, "out" + std::to_string(serial) + ".txt"));
      EXPECT_EQ(testing_support::RunProgram(testing_support::BinaryPath("exittav"), {}, daemon.Dir.Path(), 10000, own)
                    .exitCode,
                0);
    }
    ASSERT_TRUE(ended.WaitExit(10000)) << c.what;
    EXPECT_EQ(ended.ExitCode(), c.exitCode) << c.what;
    EXPECT_FALSE(std::filesystem::exists(NamespaceDirectory(ns))) << c.what;
    std::error_code ignored;
    std::filesystem::remove_all(NamespaceDirectory(ns), ignored);
  }
}

// A namespace that cannot be used is no daemon that runs already: the daemon says why on
// standard error and ends with the system's error number, and leaves no namespace behind.
TEST(Namespace, UnusableNamespaceEndsTheStartWithTheReason) {
  const struct {
    const char* what;
    std::size_t addressSpace;  // bytes the daemon may map, 0 for no bound
    bool openToOthers;         // the namespace directory made beforehand, mode 0755
    int exitCode;
    std::string reason;
  } cases[] = {
      {"cannot be mapped", 100000000, false, 8, "tarvonel: named objects: the table cannot be mapped"},
      {"refused", 0, true, 5, "tarvonel: named objects: the namespace directory belongs to another user or is open to others"},
  };
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing to do\n");
  int serial = 0;
  for (const auto& c : cases) {
    // A sanitizer's shadow memory needs far more address space than the bound.
    if (c.addressSpace != 0 && (testing_support::kAddressSanitizer || testing_support::kThreadSanitizer)) continue;
    const std::string ns = testing_support::TestNamespace() + "-unusable" + std::to_string(++serial);
    const std::string directory = NamespaceDirectory(ns);
    if (c.openToOthers) {
      ASSERT_TRUE(std::filesystem::create_directory(directory)) << c.what;
      std::filesystem::permissions(directory, std::filesystem::perms(0755));
    }
    ChildSetup setup{{}, {}, {{"TARVONEL_NAMESPACE", ns}}};
    setup.errorFile = daemon.Dir.File("err" + std::to_string(serial) + ".txt");
    setup.addressSpace = c.addressSpace;
    const std::string outName = "out" + std::to_string(serial) + ".txt";
    auto& refused = daemon.Start({}, outName, setup);
    ASSERT_TRUE(refused.WaitExit(10000)) << c.what;
    EXPECT_EQ(refused.ExitCode(), c.exitCode) << c.what;
    const std::string errors = daemon.Dir.Read("err" + std::to_string(serial) + ".txt");
    EXPECT_EQ(errors.rfind(c.reason, 0), 0u) << c.what << ": " << errors;
    EXPECT_EQ(Occurrences(errors, c.reason), 1u) << c.what << ": " << errors;
    EXPECT_NE(errors.find("tarvonel: the single-instance guard \\sem32\\Tarvonel\\running cannot be created (error " +
                          std::to_string(c.exitCode) + ": "),
              std::string::npos)
        << c.what << ": " << errors;
    EXPECT_EQ(daemon.Output(outName).find(Cp866("Tarvonel уже запущен!!! пpощайте...")), std::string::npos) << c.what;
    EXPECT_EQ(std::filesystem::exists(directory), c.openToOthers) << c.what;
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
}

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
