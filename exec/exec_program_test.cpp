// Tests of EXEC in both modes (child process and session): result codes, the command
// processor and its "/c" parameters, start failures, signals, long texts and
// EXECs of several threads at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "exec/command_list.h"
#include "exec/exec_manager.h"
#include "exec/exec_program.h"
#include "exec/exec_test_support.h"
#include "os/semaphore.h"

namespace {

// Runs real command lines through ExecuteCommandLine, first as child processes and then as
// sessions, and judges them by the thread's DosExitCode and by the captured log. The fixture
// clears COMSPEC, captures the log and starts the manager before each test, so a test may set
// COMSPEC freely. The log grows during a test, which is why checks inside loops count one exact
// text or look at the last trace.
const char* const kStopSemName = "\\sem32\\Tarvonel\\exit.manager";

enum class Mode { Child, Session };

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Mode.
void PrintTo(Mode mode, std::ostream* os) { *os << (mode == Mode::Child ? "child process" : "session"); }

class ExecTest : public testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    // The mode must be set before StartExecManager, which builds no manager while ExternalSessions
    // is false.
    ExternalSessions = GetParam() == Mode::Session;
    StopSem.Create(kStopSemName, 0, false);
    StartExecManager(kStopSemName);
  }
  void TearDown() override {
    // The post lets a running manager end by itself; StopExecManager then joins it.
    StopSem.Post();
    StopExecManager();
  }

  // Runs the command line and returns this thread's DosExitCode.
  int Exec(const std::string& commandLine) {
    // 0xABCD is 43981, beyond the 0 to 255 of a shell's exit code, so a run that never sets
    // DosExitCode can't pass for a real result.
    DosExitCode = 0xABCD;
    ExecuteCommandLine(commandLine);
    return DosExitCode;
  }

  // Members are destroyed in reverse order, so the original COMSPEC comes back only after the
  // semaphore and the log capture are gone.
  TComspec Comspec;
  TExecTestLog Log;
  TEventSem StopSem;
};

// Test names may hold only letters, digits and underscores, so the text of PrintTo with its blank
// can't serve here.
std::string ModeName(const testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::Child ? "Child" : "Session";
}

TEST_P(ExecTest, ExitCodeIsReported) {
  const struct {
    const char* commandLine;
    // An exit status keeps its low 8 bits, so 300 becomes 44; a program killed by a signal gives
    // 128 plus the signal number, here 137.
    int code;
  } cases[] = {{"exit 3", 3}, {"exit 0", 0}, {"true", 0}, {"exit 300", 300 % 256}, {"kill -KILL $$", 128 + 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    EXPECT_EQ(Exec(c.commandLine), c.code);
    EXPECT_EQ(Log.Count(Log.Message(str_ExecutingCommand, {c.commandLine})), 1);
    EXPECT_EQ(Log.Count(Log.Message(str_DosExitCode, {c.commandLine, c.code})), 1);
  }
}

TEST_P(ExecTest, ParametersAreSlashCAndTheCommandLine) {
  Debug = false;  // traced whatever Debug says
  Exec("exit  3");
  EXPECT_EQ(Log.Traces("Exec: ProgramName"), std::vector<std::string>{"/bin/sh"});
  EXPECT_EQ(Log.Traces("Exec: Parameters"), std::vector<std::string>{"/cexit  3"});
}

TEST_P(ExecTest, CommandProcessorIsNamedByComspec) {
  testing_support::ScratchDir dir;
  dir.Write("processor", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 5\n");
  chmod(dir.File("processor").c_str(), 0700);
  const struct {
    const char* name;
    std::string value;  // empty: unset
    std::string program;
  } cases[] = {{"COMSPEC", "", "/bin/sh"}, {"ComSpec", dir.File("processor"), dir.File("processor")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // COMSPEC is still unset when the second case sets ComSpec, so its program can only come from
    // the mixed-case name.
    if (!c.value.empty()) setenv(c.name, c.value.c_str(), 1);
    Exec("echo 'a  b'");
    EXPECT_EQ(Log.Traces("Exec: ProgramName").back(), c.program);
  }
  // The single text "/cecho 'a  b'" reaches the processor as two arguments, -c and the command
  // line, with quotes and both blanks intact.
  EXPECT_EQ(dir.Read("args"), "-c\necho 'a  b'\n");
  EXPECT_EQ(DosExitCode, 5);
}

TEST_P(ExecTest, EmptyComspecMeansTheShell) {
  setenv("COMSPEC", "", 1);
  EXPECT_EQ(Exec("exit 8"), 8);
  EXPECT_EQ(Log.Traces("Exec: ProgramName"), std::vector<std::string>{"/bin/sh"});
}

TEST_P(ExecTest, ProcessorThatCannotStartIsReported) {
  setenv("COMSPEC", "/nonexistent", 1);
  int code = 0;
  // EndsWithin works on another thread, whose DosExitCode is not visible here, so the code is
  // handed over through the captured variable.
  EXPECT_TRUE(EndsWithin(10000, [&] { code = Exec("exit 0"); })) << "waited for a program that never started";
  EXPECT_EQ(code, kExitCodeNotStarted);
  bool reported = false;
  // Filled with an empty text and cut by its last character, the message serves as a prefix; the
  // rest of the line only has to name the program.
  const std::string error = Log.Message(str_Error, {""});
  for (const auto& line : Log.Lines()) {
    if (line.severity == '!' && line.text.rfind(error.substr(0, error.size() - 1), 0) == 0 &&
        line.text.find("/nonexistent") != std::string::npos) {
      reported = true;
    }
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(Log.Count(Log.Message(str_DosExitCode, {"exit 0", kExitCodeNotStarted})), 1);
}

TEST_P(ExecTest, ProgramDoesNotIgnoreSigintAlthoughTheDaemonDoes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGINT, &ignore, &previous);
  // An ignored signal stays ignored across exec. If that were passed on, the shell would survive
  // its own kill and return 7 instead of 130.
  const int code = Exec("kill -INT $$; exit 7");
  sigaction(SIGINT, &previous, nullptr);
  EXPECT_EQ(code, 128 + SIGINT);
}

TEST_P(ExecTest, LongTextsAreCutNotOverrun) {
  testing_support::ScratchDir dir;
  dir.Write("processor", "#!/bin/sh\nprintf '%s' \"$2\" > \"$(dirname \"$0\")/command\"\n");
  chmod(dir.File("processor").c_str(), 0700);
  setenv("COMSPEC", dir.File("processor").c_str(), 1);
  // 8 characters and 300 x make 308, or 310 with "/c"; the cut drops the last 56, so the processor
  // sees 252.
  const std::string commandLine = "exit 4 #" + std::string(300, 'x');
  Exec(commandLine);
  // "/c" and the command line keep room for a terminating zero: 254 characters in all.
  EXPECT_EQ(dir.Read("command"), commandLine.substr(0, kExecTextMax - 2));
}

TEST_P(ExecTest, ThreadsWhoseProgramsEndInTheOppositeOrderGetTheirOwnCodes) {
  int first = -1;
  int second = -1;
  TEventSem started;
  ASSERT_EQ(started.Create("", 0, false), 0u);
  std::thread slow([&] {
    DosExitCode = 0;
    started.Post();
    ExecuteCommandLine("sleep 0.3; exit 5");
    first = DosExitCode;
  });
  // This shows only that the slow thread is running, not that its program has started; the sleep
  // of 0.3 seconds is what lets the later command finish first.
  started.Wait(os2::SEM_INDEFINITE_WAIT);
  std::thread fast([&] {
    DosExitCode = 0;
    ExecuteCommandLine("exit 6");
    second = DosExitCode;
  });
  fast.join();
  slow.join();
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  // The fast one ended first.
  const auto lines = Log.Lines();
  const auto position = [&](const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].text == text) return static_cast<int>(i);
    }
    return -1;
  };
  // str_DosExitCode is written after Exec returns, so the order of these lines is the order in
  // which the programs ended.
  EXPECT_LT(position(Log.Message(str_DosExitCode, {"exit 6", 6})),
            position(Log.Message(str_DosExitCode, {"sleep 0.3; exit 5", 5})));
}

INSTANTIATE_TEST_SUITE_P(Modes, ExecTest, testing::Values(Mode::Child, Mode::Session), ModeName);

}  // namespace
