// Tests of DosExecPgm and DosEnvironmentBlock: the argument mapping, result codes, signal
// defaults, environment and streams, start failures, and that only the program's own
// child is reaped.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/os2.h"
#include "tests/support/test_support.h"

using namespace os2;

namespace {

// The fields start at all ones, so that one the call never set cannot pass for NO_ERROR or an exit
// code of 0.
struct Outcome {
  APIRET rc = 0xFFFFFFFFu;
  RESULTCODES result{0xFFFFFFFFu, 0xFFFFFFFFu};
  std::string failing;
};

// Builds the argument block DosExecPgm expects: "sh" with "/cexit 6" becomes "sh\0/cexit 6\0\0".
// The zeros are appended one by one because a C string literal added to a std::string would end at
// the first of them. With env left null the child gets this process's environment.
Outcome RunProgram(const std::string& program, const std::string& parameters, const char* env = nullptr) {
  std::string args = program;
  args.push_back('\0');
  args += parameters;
  args.append(2, '\0');
  // Zeroed first because DosExecPgm fills it only when the program cannot be started; after a
  // successful start failing stays empty.
  char failing[256] = {};
  Outcome outcome;
  outcome.rc = DosExecPgm(failing, sizeof(failing), EXEC_SYNC, args.c_str(), env, &outcome.result, program.c_str());
  outcome.failing = failing;
  return outcome;
}

struct ArgumentCase {
  const char* parameters;
  std::vector<std::string> expected;  // after argv[0]
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << '"' << (c.parameters ? c.parameters : "(null)") << '"'; }

class ProgramArgumentsTest : public testing::TestWithParam<ArgumentCase> {};

// Calls the mapping directly and starts no process, so the exact argument vector can be compared,
// with the program itself as argv[0].
TEST_P(ProgramArgumentsTest, MapsTheArgumentText) {
  const ArgumentCase& c = GetParam();
  std::vector<std::string> expected{"/bin/sh"};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(internal::ProgramArguments("/bin/sh", c.parameters), expected);
}

// "/c" in either case counts only at the very start: the rest then becomes one argument with its
// blanks and quotes untouched, even when it is empty. Everything else is split at blanks and tabs,
// so " /cexit" with its leading blank is just an ordinary word.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProgramArgumentsTest,
    testing::Values(ArgumentCase{nullptr, {}}, ArgumentCase{"", {}},
                    ArgumentCase{"/cexit 3", {"-c", "exit 3"}}, ArgumentCase{"/Cexit 3", {"-c", "exit 3"}},
                    ArgumentCase{"/c", {"-c", ""}}, ArgumentCase{"/c  echo  'a  b' ", {"-c", "  echo  'a  b' "}},
                    ArgumentCase{"a b  c", {"a", "b", "c"}}, ArgumentCase{"  lead\ttab  ", {"lead", "tab"}},
                    ArgumentCase{"/x y", {"/x", "y"}}, ArgumentCase{"-c exit", {"-c", "exit"}},
                    ArgumentCase{" /cexit", {"/cexit"}}));

// codeResult depends on codeTerminate: the exit code for TC_EXIT, 128 plus the signal number for
// TC_KILLED.
struct ResultCase {
  const char* parameters;
  ULONG codeTerminate;
  ULONG codeResult;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << '"' << c.parameters << '"'; }

class ExecResultTest : public testing::TestWithParam<ResultCase> {};

TEST_P(ExecResultTest, ReportsHowTheChildEnded) {
  const ResultCase& c = GetParam();
  const Outcome outcome = RunProgram("/bin/sh", c.parameters);
  // The return code covers starting and waiting only; a child that exits with 3 or is killed still
  // gives NO_ERROR.
  ASSERT_EQ(outcome.rc, NO_ERROR);
  EXPECT_EQ(outcome.result.codeTerminate, c.codeTerminate);
  EXPECT_EQ(outcome.result.codeResult, c.codeResult);
}

// $$ is the shell's own process id, so the shell kills itself: SIGTERM (15) gives 143 and SIGKILL
// (9) gives 137. The "exit 4" after the second must never be reached.
INSTANTIATE_TEST_SUITE_P(Codes, ExecResultTest,
                         testing::Values(ResultCase{"/cexit 0", TC_EXIT, 0}, ResultCase{"/cexit 3", TC_EXIT, 3},
                                         ResultCase{"/Cexit 255", TC_EXIT, 255},
                                         ResultCase{"/ckill -TERM $$", TC_KILLED, 128 + SIGTERM},
                                         ResultCase{"/ckill -KILL $$; exit 4", TC_KILLED, 128 + SIGKILL}));

TEST(DosExecPgm, SplitsOtherParametersAtBlanks) {
  testing_support::ScratchDir dir;
  // The first argument names the output file and is shifted away. printf then repeats its format
  // for the count and each remaining argument, so empty or joined arguments would show up between
  // the colons.
  dir.Write("args.sh", "out=$1; shift; printf '%s:' \"$#\" \"$@\" > \"$out\"\n");
  // The parameters are split at blanks, so this relies on a scratch path without any.
  const Outcome outcome = RunProgram("/bin/sh", dir.File("args.sh") + " " + dir.File("out") + "  a b\tc ");
  ASSERT_EQ(outcome.rc, NO_ERROR);
  EXPECT_EQ(outcome.result.codeResult, 0u);
  EXPECT_EQ(dir.Read("out"), "3:a:b:c:");
}

// The daemon ignores some signals and its threads may block others; what it starts must
// get every one of them at the default action.
struct SignalCase {
  int signal;
  // The name without its SIG prefix, as the shell's kill takes it after the dash.
  const char* name;
  bool blockInsteadOfIgnore;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << "SIG" << c.name; }

class ExecSignalTest : public testing::TestWithParam<SignalCase> {};

// Ignored signals stay ignored across exec and the mask is inherited, so without a reset in the
// child the shell would survive its own kill.
TEST_P(ExecSignalTest, ChildGetsTheDefaultAction) {
  const SignalCase& c = GetParam();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigset_t only, previousMask;
  sigemptyset(&only);
  sigaddset(&only, c.signal);
  if (c.blockInsteadOfIgnore) {
    // The mask belongs to the calling thread, which is also the one that starts the program.
    pthread_sigmask(SIG_BLOCK, &only, &previousMask);
  } else {
    sigaction(c.signal, &ignore, &previous);
  }
  // The core limit of 0 keeps SIGQUIT from leaving a core file. If the signal did not act, the
  // shell would go on to "exit 7" and report TC_EXIT; with SIGINT (2) the expected result is
  // TC_KILLED and 130.
  const Outcome outcome = RunProgram("/bin/sh", std::string("/culimit -c 0; kill -") + c.name + " $$; exit 7");
  // Put back before the assertions, since a failing ASSERT leaves the test at once and later tests
  // would run with the changed state.
  if (c.blockInsteadOfIgnore) {
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  } else {
    sigaction(c.signal, &previous, nullptr);
  }
  ASSERT_EQ(outcome.rc, NO_ERROR);
  EXPECT_EQ(outcome.result.codeTerminate, TC_KILLED);
  EXPECT_EQ(outcome.result.codeResult, 128u + static_cast<ULONG>(c.signal));
}

INSTANTIATE_TEST_SUITE_P(Signals, ExecSignalTest,
                         testing::Values(SignalCase{SIGINT, "INT", false}, SignalCase{SIGQUIT, "QUIT", false},
                                         SignalCase{SIGPIPE, "PIPE", false}, SignalCase{SIGTERM, "TERM", true},
                                         SignalCase{SIGUSR1, "USR1", true}));

// The C library's own signals (32 and 33) can only be set by the system calls: its
// wrappers refuse them or leave them out.
constexpr std::size_t kKernelSigsetSize = 8;

// Raw storage for the kernel's own action structure, which differs from the C library's struct
// sigaction. On x86-64 it takes four words, so eight leave room to spare.
struct RawAction {
  unsigned long words[8] = {};
};

// Returns the action that was in force, so that the caller can put it back the same way.
RawAction SetRawAction(int signal, const RawAction& action) {
  RawAction previous;
  EXPECT_EQ(syscall(SYS_rt_sigaction, signal, &action, &previous, kKernelSigsetSize), 0);
  return previous;
}

RawAction Ignoring() {
  RawAction action;
  const auto handler = SIG_IGN;
  // The handler is the structure's first word; flags and mask stay zero.
  std::memcpy(action.words, &handler, sizeof handler);
  return action;
}

// Sets up each kind of leftover at once: a blocked and an ignored ordinary signal, and the same
// for the C library's own signals, then lets the child report its state from /proc.
TEST(DosExecPgm, ChildStartsWithNoSignalIgnoredOrBlocked) {
  testing_support::ScratchDir dir;
  sigset_t blocked, previousMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
  sigset_t ownBlocked, previousOwnMask;
  sigemptyset(&ownBlocked);
  // Signal n is bit n - 1 of the mask, so 33 is bit 32, which needs the 64-bit word.
  ownBlocked.__val[0] = 1UL << (33 - 1);
  ASSERT_EQ(syscall(SYS_rt_sigprocmask, SIG_BLOCK, &ownBlocked, &previousOwnMask, kKernelSigsetSize), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGHUP, &ignore, &previous);
  const RawAction previous32 = SetRawAction(32, Ignoring());
  const RawAction previous33 = SetRawAction(33, Ignoring());
  // With exec the shell turns into grep, so the status shown is that of the very process
  // DosExecPgm started.
  const Outcome outcome =
      RunProgram("/bin/sh", "/cexec grep -E '^Sig(Ign|Blk)' /proc/self/status > '" + dir.File("status") + "'");
  // Undone in reverse order. previousOwnMask was taken while SIGTERM was already blocked and so
  // still contains it; only the last call, with previousMask, unblocks it.
  SetRawAction(33, previous33);
  SetRawAction(32, previous32);
  sigaction(SIGHUP, &previous, nullptr);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previousOwnMask, nullptr, kKernelSigsetSize);
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ASSERT_EQ(outcome.rc, NO_ERROR);
  // Each mask is 16 hex digits, one bit for each of 64 signals, so all zeros means that none is
  // blocked or ignored.
  EXPECT_EQ(dir.Read("status"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(DosExecPgm, ChildGetsTheEnvironment) {
  setenv("TAV_PROBE", "x42", 1);
  // The status of the shell's test command becomes the exit code: 0 when the variable arrived.
  EXPECT_EQ(RunProgram("/bin/sh", "/c[ \"$TAV_PROBE\" = x42 ]").result.codeResult, 0u);
  // A block of its own replaces the whole environment.
  const char block[] = "TAV_ONLY=1\0\0";
  // TAV_PROBE is still set in this process, so finding it empty in the child proves that the block
  // was not merely added to the inherited environment.
  EXPECT_EQ(RunProgram("/bin/sh", "/c[ \"$TAV_ONLY\" = 1 ] && [ -z \"$TAV_PROBE\" ]", block).result.codeResult, 0u);
  unsetenv("TAV_PROBE");
}

TEST(DosExecPgm, ChildSharesTheStandardStreams) {
  // -ef is true when both names lead to the same file, and $PPID is this test process. The exit
  // code names the stream that differs: 10, 11 or 12.
  const Outcome outcome = RunProgram("/bin/sh",
                              "/cfor n in 0 1 2; do [ /proc/$$/fd/$n -ef /proc/$PPID/fd/$n ] || exit 1$n; done");
  ASSERT_EQ(outcome.rc, NO_ERROR);
  EXPECT_EQ(outcome.result.codeResult, 0u);
}

struct FailureCase {
  const char* program;
  APIRET rc;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.program; }

class ExecFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ExecFailureTest, ProgramThatCannotStartGivesItsCode) {
  testing_support::ScratchDir dir;
  dir.Write("plain.txt", "exit 0\n");
  // Without any execute bit the file cannot be run, not even by root.
  chmod(dir.File("plain.txt").c_str(), 0600);
  std::string program = GetParam().program;
  // "DIR/" marks a program inside the scratch folder, whose path is known only at run time:
  // "DIR/plain.txt" becomes the full path of plain.txt.
  if (program.rfind("DIR/", 0) == 0) program = dir.File(program.substr(4));
  const Outcome outcome = RunProgram(program, "/cexit 0");
  EXPECT_EQ(outcome.rc, GetParam().rc);
  // The name comes back as it was passed in, also for one that was looked for in PATH.
  EXPECT_EQ(outcome.failing, program);
}

INSTANTIATE_TEST_SUITE_P(Programs, ExecFailureTest,
                         testing::Values(FailureCase{"/nonexistent/sh", ERROR_FILE_NOT_FOUND},
                                         FailureCase{"no-such-program-anywhere", ERROR_FILE_NOT_FOUND},
                                         FailureCase{"DIR/plain.txt", ERROR_ACCESS_DENIED},
                                         FailureCase{"DIR/", ERROR_ACCESS_DENIED}));

TEST(DosExecPgm, FindsAProgramNameInPath) {
  const Outcome outcome = RunProgram("sh", "/cexit 6");
  ASSERT_EQ(outcome.rc, NO_ERROR);
  EXPECT_EQ(outcome.result.codeResult, 6u);
}

// A name without '/' is looked for in every folder of PATH in turn: a folder without it,
// or with a file of that name that may not be run, does not end the search.
struct PathCase {
  const char* path;  // DIR stands for the scratch folder
  APIRET rc;
  ULONG code;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }

class ExecPathTest : public testing::TestWithParam<PathCase> {};

// The two probes exit with different codes, 4 in locked and 5 in runs, so the result tells which
// one ran.
TEST_P(ExecPathTest, SearchesEveryFolderOfPath) {
  testing_support::ScratchDir dir;
  mkdir(dir.File("locked").c_str(), 0700);
  mkdir(dir.File("runs").c_str(), 0700);
  dir.Write("locked/tav-path-probe", "#!/bin/sh\nexit 4\n");
  chmod(dir.File("locked/tav-path-probe").c_str(), 0600);
  dir.Write("runs/tav-path-probe", "#!/bin/sh\nexit 5\n");
  chmod(dir.File("runs/tav-path-probe").c_str(), 0700);
  std::string path = GetParam().path;
  // Each round replaces the first DIR left, so "DIR/locked:DIR/runs" takes two. The scratch path
  // must not contain DIR itself, or the loop would not end.
  for (std::size_t at = path.find("DIR"); at != std::string::npos; at = path.find("DIR")) path.replace(at, 3, dir.Path());
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", path.c_str(), 1);
  const Outcome outcome = RunProgram("tav-path-probe", "");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(outcome.rc, GetParam().rc);
  // Without a start there is no exit code; the 0 in those rows is only a filler.
  if (GetParam().rc == NO_ERROR) {
    EXPECT_EQ(outcome.result.codeResult, GetParam().code);
  }
}

// When no folder has a program that can run, a file that was found but refused outweighs the
// folders without one: the answer is access denied, not file not found.
INSTANTIATE_TEST_SUITE_P(Folders, ExecPathTest,
                         testing::Values(PathCase{"DIR/locked:DIR/runs", NO_ERROR, 5},
                                         PathCase{"DIR/none:DIR/runs", NO_ERROR, 5},
                                         PathCase{"DIR/runs:DIR/locked", NO_ERROR, 5},
                                         PathCase{"DIR/none:DIR/locked", ERROR_ACCESS_DENIED, 0},
                                         PathCase{"DIR/none", ERROR_FILE_NOT_FOUND, 0}));

// Each call has a single unacceptable argument: flags other than EXEC_SYNC, no place for the
// result, or no program. The object name buffer is optional and left null throughout.
TEST(DosExecPgm, RefusesWhatItDoesNotProvide) {
  RESULTCODES result{};
  EXPECT_EQ(DosExecPgm(nullptr, 0, 1, "sh\0\0", nullptr, &result, "/bin/sh"), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "sh\0\0", nullptr, nullptr, "/bin/sh"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "sh\0\0", nullptr, &result, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(DosExecPgm, ReapsOnlyItsOwnChild) {
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) _exit(9);
  // Let the other child end first, without reaping it.
  siginfo_t info{};
  // WNOWAIT leaves the ended child waitable. From here on a wait for just any child could pick it
  // up and report 9 instead of 2.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOWAIT), 0);
  const Outcome outcome = RunProgram("/bin/sh", "/cexit 2");
  EXPECT_EQ(outcome.result.codeResult, 2u);
  int status = 0;
  // Had DosExecPgm reaped this child, waitpid would fail with -1 instead of returning its id.
  ASSERT_EQ(waitpid(other, &status, WNOHANG), other) << "another thread's child was reaped";
  EXPECT_EQ(WEXITSTATUS(status), 9);
}

// Thread 0 sleeps 0.8 seconds and exits with 20, thread 7 sleeps 0.1 and exits with 27. As the
// children end in the opposite order to their start, a mixed-up wait would put a code in the wrong
// slot.
TEST(DosExecPgm, ThreadsRunProgramsAtTheSameTime) {
  constexpr int kThreads = 8;
  std::vector<ULONG> codes(kThreads, 0xFFFFFFFFu);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The later threads end first.
    threads.emplace_back([i, &codes] {
      const std::string command = "/csleep 0." + std::to_string(kThreads - i) + "; exit " + std::to_string(20 + i);
      // Each thread writes only its own element of a vector that is already at full size, so no
      // lock is needed; the codes are read after the joins.
      codes[i] = RunProgram("/bin/sh", command).result.codeResult;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(codes[i], static_cast<ULONG>(20 + i)) << "thread " << i;
}

// Splits a block at its zeros and stops at the empty string that ends it: in "A=1\0B=2\0\0" the
// entries start at 0 and 4, and offset 8 ends the loop. The entries are copies, so they outlive
// the next DosEnvironmentBlock call, which rebuilds the buffer.
std::vector<std::string> BlockEntries(const char* block) {
  std::vector<std::string> entries;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) entries.emplace_back(entry);
  return entries;
}

TEST(DosEnvironmentBlock, HoldsTheEnvironmentAsItIsNow) {
  setenv("TAV_BLOCK_PROBE", "one two", 1);
  std::vector<std::string> expected;
  for (char** entry = environ; *entry != nullptr; ++entry) expected.emplace_back(*entry);
  // Compares the order as well as the content, since both sides walk environ from front to back.
  EXPECT_EQ(BlockEntries(DosEnvironmentBlock()), expected);
  unsetenv("TAV_BLOCK_PROBE");
  // The second call must no longer show the variable, which a block kept from the first call
  // would.
  for (const std::string& entry : BlockEntries(DosEnvironmentBlock())) {
    EXPECT_NE(entry.rfind("TAV_BLOCK_PROBE=", 0), 0u);
  }
}

}  // namespace
