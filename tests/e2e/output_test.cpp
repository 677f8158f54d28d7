// The daemon's output as Linux users read it: the charset and the language on the screen
// and in the log file with user text passing through unchanged, a UTF-8 terminal, the
// journal's priority prefixes, unknown values refused, and the notices to a service
// manager listening on a datagram socket.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/daemon_fixture.h"
#include "tests/e2e/manager_socket.h"

namespace {

using testing_support::ChildSetup;
using Variables = std::vector<std::pair<std::string, std::string>>;

// Fields other than the environment keep their defaults, so a caller can still set errorFile,
// output or removed on the result before passing it to Start.
ChildSetup WithVariables(const Variables& variables) {
  ChildSetup setup;
  setup.environment = variables;
  return setup;
}

// Bytes of two code pages, as an events file may hold them: "Привет" in code page 866,
// then "ü" in UTF-8.
const std::string kUserText = "\x8F\xE0\xA8\xA2\xA5\xE2 \xC3\xBC";
// Built from kUserText, so it has to stay below it: constants in one file are initialised in the
// order of their definitions. The echoed text doubles as the sign that STARTUP has run.
const std::string kEchoEvents = "EVENT STARTUP TYPE NONE\n  ECHO \"" + kUserText + "\"\nEND\n";

// The p in these words is the Latin letter, not the Cyrillic one. Retyping it in Cyrillic changes
// the bytes, and the searches in the output would then fail.
const std::string kConfigurationRead = "Конфигуpация пpочитана.";
const std::string kExit = "Выход.";

// The expected strings are held as raw bytes in the charset of the case, so the test compares them
// with the files without converting anything.
struct ModeCase {
  const char* Name;
  Variables Environment;
  std::string ConfigurationRead;  // the catalogue's line as the output holds it
  std::string Exit;
  std::string LineEnd;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of a dump of its contents.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.Name; }

// Counts matches that do not overlap, as each search resumes behind the last match. The part must
// not be empty, or the search would never advance.
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Every line of the output ends as the mode says; nothing else ends one.
void ExpectLineEnds(const std::string& output, const std::string& lineEnd, const std::string& where) {
  // A failed assertion leaves only this helper, not the calling test. It also protects the
  // subtraction below, which would wrap around for an empty output.
  ASSERT_FALSE(output.empty()) << where;
  if (lineEnd == "\n") {
    EXPECT_EQ(output.find('\r'), std::string::npos) << where;
  } else {
    // Each LF must have its CR right behind it: "a\n\rb\n" gives one pair against two LFs and
    // fails.
    EXPECT_EQ(CountOf(output, "\n\r"), CountOf(output, "\n")) << where;
  }
  // The output must also stop at a full line end, so a last line that was cut short is noticed.
  EXPECT_EQ(output.substr(output.size() - lineEnd.size()), lineEnd) << where;
}

// The screen output after its two lines of identification text, which end with LF alone.
std::string AfterIdentification(const std::string& output) {
  // For "A\nB\nrest\n\r" the result is "rest\n\r". With fewer than two LFs it is empty, which
  // ExpectLineEnds then reports as a failure.
  const std::size_t first = output.find('\n');
  const std::size_t second = first == std::string::npos ? first : output.find('\n', first + 1);
  return second == std::string::npos ? std::string() : output.substr(second + 1);
}

class OutputModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputModes, ScreenAndLogFileUseTheModeAndLeaveUserTextAlone) {
  const ModeCase& c = GetParam();
  DaemonFixture daemon;
  daemon.WriteEvents(kEchoEvents);
  auto& process = daemon.Start({"/log=tav.log"}, "out.txt", WithVariables(c.Environment));
  // The echo shows that STARTUP has got as far as its ECHO. Stopping earlier could end the daemon
  // before the user text is in either output.
  ASSERT_TRUE(daemon.WaitForBytes(kUserText));
  // Both files are read only after the stop, since the exit line checked below is written as the
  // daemon ends.
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
  for (const std::string name : {"out.txt", "tav.log"}) {
    const std::string output = daemon.Dir.Read(name);
    // The "] " in front and the line end behind pin the whole message, so extra text on either
    // side or the wrong line end makes the search fail.
    EXPECT_NE(output.find("] " + c.ConfigurationRead + c.LineEnd), std::string::npos) << name;
    EXPECT_NE(output.find("] " + kUserText + c.LineEnd), std::string::npos) << name;
    EXPECT_NE(output.find("] " + c.Exit + c.LineEnd), std::string::npos) << name;
    ExpectLineEnds(name == "out.txt" ? AfterIdentification(output) : output, c.LineEnd, name);
  }
  // The identification line ends with LF alone in each mode. Searching backwards from position 0
  // can match only at the very start of the output.
  EXPECT_EQ(daemon.Output().rfind("Tarvonel v 0.97b\n", 0), 0u);
}

// Default and Cp866 expect the same bytes, which pins code page 866 and Russian as the defaults.
// The line end follows the charset and not the language: English alone still has "\n\r", while
// UTF-8 has "\n" in both languages. The charset is accepted in upper and lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputModes,
    ::testing::Values(ModeCase{"Default", {}, Cp866(kConfigurationRead), Cp866(kExit), "\n\r"},
                      ModeCase{"Cp866", {{"TARVONEL_CHARSET", "CP866"}, {"TARVONEL_LANG", "ru"}}, Cp866(kConfigurationRead),
                               Cp866(kExit), "\n\r"},
                      ModeCase{"Utf8", {{"TARVONEL_CHARSET", "UTF-8"}}, kConfigurationRead, kExit, "\n"},
                      ModeCase{"English", {{"TARVONEL_LANG", "en"}}, "Configuration read.", "Exiting.", "\n\r"},
                      ModeCase{"EnglishUtf8", {{"TARVONEL_LANG", "en"}, {"TARVONEL_CHARSET", "utf-8"}}, "Configuration read.",
                               "Exiting.", "\n"}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Name); });

TEST(Output, EnglishUsageAndErrorAfterABadCommandLine) {
  DaemonFixture daemon;
  daemon.WriteEvents(kEchoEvents);
  // The argument lacks the leading '/' or '-', which is the error this test needs. The daemon ends
  // by itself, so the test waits for its exit and does not call Stop.
  auto& process = daemon.Start({"events.tav"}, "out.txt",
                               WithVariables({{"TARVONEL_LANG", "en"}, {"TARVONEL_CHARSET", "UTF-8"}}));
  ASSERT_TRUE(process.WaitExit(10000));
  EXPECT_EQ(process.ExitCode(), 255);
  const std::string output = daemon.Output();
  EXPECT_NE(output.find("] Error: '/' or '-' expected in \"events.tav\".\n"), std::string::npos) << output;
  const std::string usage =
      "Usage: tarvonel /<option>[=<value>] ... (the options are in tarvonel(8)). Example: tarvonel "
      "/config=events.tav /log=tarvonel.log /saveevents=events.las\n";
  EXPECT_NE(output.find(usage), std::string::npos) << output;
}

struct RefusedCase {
  const char* Name;
  std::pair<std::string, std::string> Variable;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

class RefusedValues : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedValues, EndTheDaemonAtOnceWithALineOnStandardError) {
  DaemonFixture daemon;
  daemon.WriteEvents(kEchoEvents);
  ChildSetup setup = WithVariables({GetParam().Variable});
  // Standard error gets a file of its own, so that the test can show that the reason went there
  // and that standard output stayed empty.
  setup.errorFile = daemon.Dir.File("err.txt");
  auto& process = daemon.Start({}, "out.txt", setup);
  ASSERT_TRUE(process.WaitExit(10000));
  EXPECT_EQ(process.ExitCode(), 1);
  EXPECT_EQ(daemon.Output(), "");
  const std::string errors = daemon.Dir.Read("err.txt");
  // The line must begin with the program's name and the refused variable; the wording after the
  // "=" is left open.
  EXPECT_EQ(errors.rfind("tarvonel: " + GetParam().Variable.first + "=", 0), 0u) << errors;
  // Nothing was started: the namespace is free for a daemon that starts right after.
  auto& next = daemon.Start({}, "next.txt");
  EXPECT_TRUE(daemon.WaitForBytes(kUserText, 10000, "next.txt"));
  EXPECT_TRUE(daemon.Stop());
  EXPECT_EQ(next.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedValues,
                         ::testing::Values(RefusedCase{"Charset", {"TARVONEL_CHARSET", "KOI8-R"}},
                                           RefusedCase{"Language", {"TARVONEL_LANG", "de"}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// A pseudo-terminal in raw mode, so that what the daemon writes arrives unchanged.
class TTerminal {
 public:
  TTerminal() {
    // O_NONBLOCK lets the read loop in WaitFor return when nothing is waiting, and O_NOCTTY keeps
    // the terminal from becoming the test's controlling terminal. The slave can be opened only
    // after grantpt and unlockpt.
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) return;
    Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
    termios mode{};
    if (Slave < 0 || tcgetattr(Slave, &mode) != 0) return;
    // Without raw mode the terminal's output processing could turn each LF into CR LF, and the
    // checks of the line ends would fail.
    cfmakeraw(&mode);
    tcsetattr(Slave, TCSANOW, &mode);
  }
  ~TTerminal() {
    if (Slave >= 0) close(Slave);
    if (Master >= 0) close(Master);
  }
  // A copy would close the same two descriptors a second time.
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  bool Usable() const { return Slave >= 0; }
  int SlaveFd() const { return Slave; }

  // Reads what has arrived until the screen holds text.
  bool WaitFor(const std::string& text) {
    // Screen keeps all that was read over several calls, so a text split between two reads is
    // still found, and so is one that arrived during an earlier wait. The inner loop ends when
    // read has no more bytes or fails; WaitUntil then tries again for up to 10 seconds.
    return testing_support::WaitUntil(
        [&] {
          char buffer[4096];
          for (ssize_t count; (count = read(Master, buffer, sizeof buffer)) > 0;) Screen.append(buffer, count);
          return Screen.find(text) != std::string::npos;
        },
        10000);
  }
  std::string Screen;

 private:
  // The value -1 marks a descriptor that was not opened; the destructor and Usable rely on it.
  int Master = -1;
  int Slave = -1;
};

struct TerminalCase {
  const char* Name;
  const char* Locale;
  std::string ConfigurationRead;
  std::string Exit;
  std::string LineEnd;
};
void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.Name; }

class TerminalOutput : public ::testing::TestWithParam<TerminalCase> {};

// The log file stays as it always was whatever the terminal reads.
TEST_P(TerminalOutput, ScreenFollowsTheTerminalsLocale) {
  const TerminalCase& c = GetParam();
  TTerminal terminal;
  ASSERT_TRUE(terminal.Usable());
  DaemonFixture daemon;
  daemon.WriteEvents(kEchoEvents);
  // The locale must come from the case alone. LC_ALL outranks the other locale variables, and
  // LC_CTYPE and LANG are removed so that nothing from the tester's own environment remains.
  ChildSetup setup = WithVariables({{"LC_ALL", c.Locale}});
  setup.removed = {"LC_CTYPE", "LANG"};
  setup.output = terminal.SlaveFd();
  daemon.Start({"/log=tav.log"}, "out.txt", setup);
  ASSERT_TRUE(terminal.WaitFor(kUserText));
  ASSERT_TRUE(daemon.Stop());
  // What the daemon wrote while stopping stays in the terminal until it is read, so this wait also
  // collects the last lines into Screen.
  ASSERT_TRUE(terminal.WaitFor(c.Exit));
  EXPECT_NE(terminal.Screen.find("] " + c.ConfigurationRead + c.LineEnd), std::string::npos);
  EXPECT_NE(terminal.Screen.find("] " + kUserText + c.LineEnd), std::string::npos);
  const std::string log = daemon.Dir.Read("tav.log");
  // The log is expected in code page 866 with "\n\r" in both cases, even when the screen is in
  // UTF-8.
  EXPECT_NE(log.find("] " + Cp866(kConfigurationRead) + "\n\r"), std::string::npos);
  EXPECT_NE(log.find("] " + kUserText + "\n\r"), std::string::npos);
  ExpectLineEnds(log, "\n\r", "tav.log");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalOutput,
    ::testing::Values(TerminalCase{"Utf8Locale", "C.UTF-8", kConfigurationRead, kExit, "\n"},
                      TerminalCase{"PlainLocale", "C", Cp866(kConfigurationRead), Cp866(kExit), "\n\r"}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.Name); });

// The priority the journal gives a line of this severity.
std::string PriorityOf(char severity) {
  // Pairs of a severity and its priority, with the severities at even positions. '+' is at 4 and
  // gives "<5>". A digit such as '3' at 1 is at an odd position and gives "?", as does an unknown
  // character; "?" equals no real prefix, so the comparison fails.
  static const std::string kPriorities = "!3*4+5#6:7%7";
  const std::size_t at = kPriorities.find(severity);
  return at == std::string::npos || at % 2 != 0 ? "?" : std::string("<") + kPriorities[at + 1] + ">";
}

// Gives "device:inode" in decimal, the form JOURNAL_STREAM has. The file must exist already, or
// the result is empty; that is why the tests write an empty file before they ask.
std::string StreamOf(const std::string& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return "";
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Split at LF only: the journal's lines have no CR.
std::vector<std::string> JournalLines(const std::string& output) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < output.size();) {
    // A last line without LF ends at the end of the text and is still taken. "a\nb" gives "a" and
    // "b", while "a\n" gives just "a", with no empty line behind it.
    const std::size_t end = std::min(output.find('\n', start), output.size());
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(Journal, EveryScreenLineStartsWithThePriorityOfItsSeverity) {
  DaemonFixture daemon;
  // No event called NOSUCH is defined, so the RUN provides the error line that is looked for
  // below.
  daemon.WriteEvents("EVENT STARTUP TYPE NONE\n  RUN NOSUCH\n  ECHO \"" + kUserText + "\"\nEND\n");
  daemon.Dir.Write("out.txt", "");
  daemon.Start({"/log=tav.log"}, "out.txt", WithVariables({{"JOURNAL_STREAM", StreamOf(daemon.Dir.File("out.txt"))}}));
  ASSERT_TRUE(daemon.WaitForBytes(kUserText));
  ASSERT_TRUE(daemon.Stop());
  const std::string output = daemon.Output();
  EXPECT_EQ(output.find('\r'), std::string::npos);
  const auto lines = JournalLines(output);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], "<5>Tarvonel v 0.97b");
  EXPECT_EQ(lines[1], "<5>Event scheduler daemon for Linux");
  std::string severities;
  // The two identification lines carry no severity character and are checked above. In a line such
  // as "<5>+ ..." the prefix takes positions 0 to 2 and the severity is at 3, hence the check of
  // the length first.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    ASSERT_GT(lines[i].size(), 4u) << lines[i];
    const char severity = lines[i][3];
    severities += severity;
    EXPECT_EQ(lines[i].substr(0, 3), PriorityOf(severity)) << lines[i];
  }
  // The errors are there for "journalctl -p err" to find.
  EXPECT_NE(output.find("<3>! "), std::string::npos);
  // The loop compares only the lines that happen to be there; these searches make sure that
  // several severities really occurred.
  EXPECT_NE(output.find("<5>+ "), std::string::npos);
  EXPECT_NE(output.find("<6># "), std::string::npos);
  EXPECT_NE(output.find("<7>: "), std::string::npos);
  const std::string log = daemon.Dir.Read("tav.log");
  // The prefixes belong to the screen output alone: the log has none and keeps its "\n\r" line
  // ends.
  EXPECT_EQ(log.find('<'), std::string::npos);
  ExpectLineEnds(log, "\n\r", "tav.log");
}

TEST(Journal, AStreamOfAnotherFileChangesNothing) {
  DaemonFixture daemon;
  daemon.WriteEvents(kEchoEvents);
  daemon.Dir.Write("other.txt", "");
  // The variable names a file that is not the daemon's standard output, as when it is inherited
  // but the output goes elsewhere. The device and inode do not match, so the plain format stays.
  daemon.Start({}, "out.txt", WithVariables({{"JOURNAL_STREAM", StreamOf(daemon.Dir.File("other.txt"))}}));
  ASSERT_TRUE(daemon.WaitForBytes(kUserText));
  ASSERT_TRUE(daemon.Stop());
  const std::string output = daemon.Output();
  EXPECT_EQ(output.find('<'), std::string::npos);
  ExpectLineEnds(AfterIdentification(output), "\n\r", "out.txt");
}

// Under a service manager standard error is the same journal stream as standard output:
// the reasons why the daemon did not start carry the priority of an error there, so that
// "journalctl -p err" shows them.
TEST(Journal, ReasonsOnStandardErrorCarryThePriorityOfAnError) {
  struct Case {
    std::vector<std::string> Args;
    Variables Environment;
    int ExitCode;
    std::string Line;
  };
  // Each line is searched for as a part of the output, so the last case can give just the
  // beginning of its message.
  const std::vector<Case> cases = {
      {{"/config=missing.tav"}, {}, 2, "<3>tarvonel: the events file \"missing.tav\" cannot be read (error 2)\n"},
      {{}, {{"TARVONEL_LANG", "de"}}, 1, "<3>tarvonel: TARVONEL_LANG=\"de\" is not known; use ru or en\n"},
      {{}, {{"TARVONEL_WATCH", "fanotify"}}, 1, "<3>tarvonel: TARVONEL_WATCH=\"fanotify\" is not known; use inotify or poll\n"},
      {{}, {{"TARVONEL_NAMESPACE", "a/b"}}, 1, "<3>tarvonel: the environment variable TARVONEL_NAMESPACE is invalid: "},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    DaemonFixture daemon;
    daemon.WriteEvents(kEchoEvents);
    daemon.Dir.Write("out.txt", "");
    Variables environment = cases[i].Environment;
    // Computed anew in each round, because each daemon has its own directory and therefore another
    // out.txt.
    environment.emplace_back("JOURNAL_STREAM", StreamOf(daemon.Dir.File("out.txt")));
    auto& process = daemon.Start(cases[i].Args, "out.txt", WithVariables(environment));
    ASSERT_TRUE(process.WaitExit(10000)) << i;
    EXPECT_EQ(process.ExitCode(), cases[i].ExitCode) << i;
    const std::string output = daemon.Output();
    EXPECT_NE(output.find(cases[i].Line), std::string::npos) << output;
    // Every line the journal gets has its priority.
    for (const std::string& line : JournalLines(output)) EXPECT_EQ(line[0], '<') << line;
  }
}

// STARTUP stays in its WAIT until the test posts the semaphore or 60 seconds pass, which gives the
// test time to look at the states before readiness.
const std::string kWaitingEvents =
    "EVENT STARTUP TYPE NONE\n"
    "  SEMAPHORE CREATE \\SEM32\\E2E\\GO\n"
    "  SEMAPHORE WAIT \\SEM32\\E2E\\GO 60000\n"
    "  ECHO \"startup done\"\n"
    "END\n"
    "EVENT CLEANUP TYPE NONE\n"
    "  ECHO \"cleanup done\"\n"
    "END\n";

TEST(ServiceManager, HearsEachStageReadinessAfterStartupAndTheStop) {
  DaemonFixture daemon;
  daemon.WriteEvents(kWaitingEvents);
  // The socket has to exist before the daemon starts, as its address is handed over in the
  // environment.
  TManagerSocket manager(daemon.Dir.File("notify"));
  ASSERT_TRUE(manager.Usable());
  auto& process = daemon.Start({}, "out.txt", WithVariables({manager.Variable()}));
  // STARTUP waits for the test: the daemon is not ready yet.
  ASSERT_TRUE(daemon.WaitForOutput("\\SEM32\\E2E\\GO 60000"));
  manager.Drain();
  EXPECT_EQ(manager.States(), (std::vector<std::string>{"STATUS=Tarvonel, Init", "STATUS=Tarvonel, Startup"}));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\GO"}).exitCode, 0);
  ASSERT_TRUE(manager.WaitFor("READY=1"));
  // READY=1 has arrived, so the last step of STARTUP must already be in the output.
  EXPECT_NE(daemon.Output().find("startup done"), std::string::npos);
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
  manager.Drain();
  // The whole sequence is compared, so an added, missing or reordered notice fails. The Exit
  // status comes twice, once before CLEANUP and once after it.
  EXPECT_EQ(manager.States(),
            (std::vector<std::string>{"STATUS=Tarvonel, Init", "STATUS=Tarvonel, Startup", "STATUS=Tarvonel, Wait",
                                      "READY=1", "STOPPING=1", "STATUS=Tarvonel, Exit", "STATUS=Tarvonel, Cleanup",
                                      "STATUS=Tarvonel, Exit"}));
  // WATCHDOG_USEC is not set here, so no heartbeat may be sent.
  EXPECT_EQ(std::count(manager.Received.begin(), manager.Received.end(), "WATCHDOG=1"), 0);
}

TEST(ServiceManager, HearsTheStopThatASignalAsksFor) {
  DaemonFixture daemon;
  daemon.WriteEvents(kEchoEvents);
  TManagerSocket manager(daemon.Dir.File("notify"));
  ASSERT_TRUE(manager.Usable());
  auto& process = daemon.Start({}, "out.txt", WithVariables({manager.Variable()}));
  ASSERT_TRUE(manager.WaitFor("READY=1"));
  process.Signal(SIGTERM);
  daemon.ExpectEndsInOrder(process);
  manager.Drain();
  const std::vector<std::string> states = manager.States();
  // Guards the step of three back from the end. Only the last three states are compared; with no
  // CLEANUP event, the two Exit notices follow each other directly.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(states.end() - 3, states.end()),
            (std::vector<std::string>{"STOPPING=1", "STATUS=Tarvonel, Exit", "STATUS=Tarvonel, Exit"}));
}

TEST(ServiceManager, GetsTheMainLoopsHeartbeatWhenItWatches) {
  DaemonFixture daemon;
  daemon.WriteEvents(kEchoEvents);
  TManagerSocket manager(daemon.Dir.File("notify"));
  ASSERT_TRUE(manager.Usable());
  // The value is in microseconds, so the manager asks for a sign of life within 4 seconds.
  daemon.Start({}, "out.txt", WithVariables({manager.Variable(), {"WATCHDOG_USEC", "4000000"}}));
  // Waiting for the second heartbeat shows that it repeats and is not sent just once.
  ASSERT_TRUE(manager.WaitFor("WATCHDOG=1", 2));
  // Each heartbeat comes from a pass of the main loop, which begins once the daemon is ready.
  const auto ready = std::find(manager.Received.begin(), manager.Received.end(), "READY=1");
  const auto beat = std::find(manager.Received.begin(), manager.Received.end(), "WATCHDOG=1");
  // This also fails if READY=1 never came, since find then returns the end, which is not before
  // the heartbeat.
  EXPECT_LT(ready, beat);
  EXPECT_TRUE(daemon.Stop());
}

}  // namespace
