// Tests of DosStartSession: the termination notice in the named queue, the session's own
// Linux session and standard input, ids, many sessions at once, and starts that fail.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/test_child.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

using namespace os2;

namespace {

const char* const kQueueName = "\\queues\\sessions-test";

struct Notice {
  APIRET rc = 0xFFFFFFFFu;
  ULONG request = 0xFFFFFFFFu;
  ULONG length = 0;
  USHORT sessionId = 0;
  USHORT resultCode = 0;
};

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DosCreateQueue(&Queue, QUE_FIFO | QUE_CONVERT_ADDRESS, kQueueName), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &Ready, 0, 0), NO_ERROR);
  }
  void TearDown() override {
    DosCloseQueue(Queue);
    DosCloseEventSem(Ready);
  }

  // Starts /bin/sh with the parameters; the session id, or 0 when the start failed.
  ULONG Start(const std::string& parameters, APIRET* rc = nullptr, const char* termQ = kQueueName,
              const char* environment = nullptr, const char* program = "/bin/sh") {
    STARTDATA data{};
    data.Length = 60;
    data.PgmName = program;
    data.PgmInputs = parameters.c_str();
    data.TermQ = termQ;
    data.Environment = environment;
    ULONG id = 0;
    PID pid = 0;
    const APIRET started = DosStartSession(&data, &id, &pid);
    if (rc != nullptr) *rc = started;
    return started == NO_ERROR ? id : 0;
  }

  // The next element of the queue, waiting up to ten seconds; its data is released.
  Notice Next() {
    Notice notice;
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Reset first: a write after the read below posts Ready again.
      ULONG count = 0;
      DosResetEventSem(Ready, &count);
      REQUESTDATA request{};
      void* data = nullptr;
      BYTE priority = 0;
      notice.rc = DosReadQueue(Queue, &request, &notice.length, &data, 0, DCWW_NOWAIT, &priority, Ready);
      if (notice.rc == NO_ERROR) {
        notice.request = request.ulData;
        const auto* fields = static_cast<const USHORT*>(data);
        notice.sessionId = fields[0];
        notice.resultCode = fields[1];
        EXPECT_EQ(DosFreeMem(data), NO_ERROR);
        return notice;
      }
      if (attempt == 0) DosWaitEventSem(Ready, 10000);
    }
    return notice;
  }

  bool QueueIsEmpty() {
    REQUESTDATA request{};
    ULONG length = 0;
    void* data = nullptr;
    BYTE priority = 0;
    return DosReadQueue(Queue, &request, &length, &data, 0, DCWW_NOWAIT, &priority, 0) == ERROR_QUE_EMPTY;
  }

  HQUEUE Queue = 0;
  HEV Ready = 0;
};

struct EndCase {
  const char* parameters;
  const char* environment;
  USHORT resultCode;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << '"' << c.parameters << '"'; }

class SessionEndTest : public SessionTest, public testing::WithParamInterface<EndCase> {};

TEST_P(SessionEndTest, NoticeCarriesTheSessionAndItsResult) {
  const EndCase& c = GetParam();
  // The daemon ignores SIGINT; a session must not inherit that.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGINT, &ignore, &previous);
  const ULONG id = Start(c.parameters, nullptr, kQueueName, c.environment);
  sigaction(SIGINT, &previous, nullptr);
  ASSERT_NE(id, 0u);
  const Notice notice = Next();
  ASSERT_EQ(notice.rc, NO_ERROR);
  EXPECT_EQ(notice.request, 0u);
  EXPECT_EQ(notice.length, 4u);
  EXPECT_EQ(notice.sessionId, id);
  EXPECT_EQ(notice.resultCode, c.resultCode);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndTest,
    testing::Values(EndCase{"/cexit 0", nullptr, 0}, EndCase{"/cexit 3", nullptr, 3},
                    EndCase{"/ckill -KILL $$", nullptr, 128 + SIGKILL},
                    EndCase{"/ckill -INT $$; exit 7", nullptr, 128 + SIGINT},
                    // its own Linux session, and nothing to read
                    EndCase{"/c[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ] || exit 10; "
                            "[ /dev/stdin -ef /dev/null ] || exit 11; read line && exit 12; exit 0",
                            nullptr, 0},
                    EndCase{"/c[ \"$TAV_ONLY\" = 1 ] && [ -z \"$HOME\" ]", "TAV_ONLY=1\0", 0}));

TEST_F(SessionTest, ManySessionsEachReportOnce) {
  constexpr int kSessions = 20;
  std::map<ULONG, USHORT> expected;
  ULONG previous = 0;
  for (int i = 0; i < kSessions; ++i) {
    // The first ones end last.
    const std::string command = "/csleep 0." + std::to_string(1000 + 10 * (kSessions - i)).substr(1) +
                                "; exit " + std::to_string(i);
    const ULONG id = Start(command);
    ASSERT_NE(id, 0u);
    EXPECT_GT(id, previous) << "ids increase";
    previous = id;
    expected[id] = static_cast<USHORT>(i);
  }
  std::map<ULONG, USHORT> seen;
  for (int i = 0; i < kSessions; ++i) {
    const Notice notice = Next();
    ASSERT_EQ(notice.rc, NO_ERROR);
    EXPECT_TRUE(seen.emplace(notice.sessionId, notice.resultCode).second) << "twice: " << notice.sessionId;
  }
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(QueueIsEmpty());
}

TEST_F(SessionTest, SessionThatCannotStartGivesNoNotice) {
  APIRET rc = 0;
  EXPECT_EQ(Start("/cexit 0", &rc, kQueueName, nullptr, "/nonexistent"), 0u);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  const ULONG id = Start("/cexit 1");
  const Notice notice = Next();
  EXPECT_EQ(notice.sessionId, id);
  EXPECT_TRUE(QueueIsEmpty());
}

TEST_F(SessionTest, UnknownTerminationQueueStartsNothing) {
  testing_support::ScratchDir dir;
  APIRET rc = 0;
  EXPECT_EQ(Start("/ctouch " + dir.File("started"), &rc, "\\queues\\nobody-reads-this"), 0u);
  EXPECT_EQ(rc, ERROR_QUE_NAME_NOT_EXIST);
  // A session started after it has ended; the first would have touched its file by then.
  const ULONG id = Start("/csleep 0.1");
  EXPECT_EQ(Next().sessionId, id);
  EXPECT_FALSE(std::ifstream(dir.File("started")).good());
}

TEST_F(SessionTest, SessionWithoutTerminationQueueIsStillReaped) {
  STARTDATA data{};
  data.PgmName = "/bin/sh";
  data.PgmInputs = "/cexit 0";
  ULONG id = 0;
  PID pid = 0;
  ASSERT_EQ(DosStartSession(&data, &id, &pid), NO_ERROR);
  EXPECT_NE(id, 0u);
  ASSERT_NE(pid, 0u);
  // Once reaped by the platform the pid is no child of ours any more.
  EXPECT_TRUE(testing_support::WaitUntil(
      [pid] { return waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) < 0 && errno == ECHILD; }, 10000));
}

TEST_F(SessionTest, QueueClosedMeanwhileGetsNothing) {
  Start("/csleep 0.2; exit 1");
  DosCloseQueue(Queue);
  // A new queue of the same name is not the one the session was started with.
  ASSERT_EQ(DosCreateQueue(&Queue, QUE_FIFO, kQueueName), NO_ERROR);
  const ULONG id = Start("/csleep 0.4; exit 2");
  const Notice notice = Next();
  EXPECT_EQ(notice.sessionId, id);
  EXPECT_EQ(notice.resultCode, 2u);
}

TEST_F(SessionTest, AForkedChildGetsTheNoticesOfItsOwnSessions) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "the thread sanitizer cannot start threads in the child of a threaded fork";
#endif
  // Sessions of the parent first, so that its reaper runs; a forked child has no such
  // thread and must start its own.
  ASSERT_NE(Start("/cexit 0"), 0u);
  ASSERT_EQ(Next().rc, NO_ERROR);
  testing_support::TestChild child([] {
    HQUEUE queue = 0;
    if (DosCreateQueue(&queue, QUE_FIFO, "\\queues\\sessions-test-child") != NO_ERROR) return 1;
    STARTDATA data{};
    data.PgmName = "/bin/sh";
    data.PgmInputs = "/cexit 6";
    data.TermQ = "\\queues\\sessions-test-child";
    ULONG id = 0;
    PID pid = 0;
    if (DosStartSession(&data, &id, &pid) != NO_ERROR) return 2;
    REQUESTDATA request{};
    ULONG length = 0;
    void* block = nullptr;
    BYTE priority = 0;
    if (DosReadQueue(queue, &request, &length, &block, 0, DCWW_WAIT, &priority, 0) != NO_ERROR) return 3;
    const USHORT code = static_cast<USHORT*>(block)[1];
    DosFreeMem(block);
    return code == 6 ? 0 : 4;
  });
  EXPECT_EQ(child.Ready(), 0);
}

TEST_F(SessionTest, RefusesAMissingProgram) {
  STARTDATA data{};
  ULONG id = 0;
  PID pid = 0;
  EXPECT_EQ(DosStartSession(&data, &id, &pid), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosStartSession(nullptr, &id, &pid), ERROR_INVALID_PARAMETER);
}

}  // namespace
