// Named semaphores across real processes (the helper program sem_helper): wake-ups from
// another process, names freed by kill -9, mutexes of killed owners, namespaces kept
// apart and private, the namespace directory left behind by nobody, and a look at another
// namespace that changes nothing in it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os2.h"
#include "platform/sem_testing.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ChildProcess;
using testing_support::ScratchDir;

namespace {

// One run of the helper program; its output goes to a file of the scratch directory.
class Helper {
 public:
  // The child starts here, within the constructor, and inherits the environment as it is at that
  // moment. A non-empty `ns` therefore has to be in the variable before the ChildProcess is made
  // and can be taken out again right after it. An empty `ns` leaves the child in the test's own
  // namespace, where it shares objects with the test.
  Helper(const ScratchDir& dir, const std::vector<std::string>& steps, const std::string& ns = "")
      : Output(dir.File("helper-" + std::to_string(++Serial))) {
    // The test process is attached already, so changing the variable affects the child only.
    os2::sem_testing::NamespaceDirectory();
    // Read before the variable changes, since it is the value that goes back once the child has
    // started.
    const std::string own = testing_support::TestNamespace();
    if (!ns.empty()) setenv("TARVONEL_NAMESPACE", ns.c_str(), 1);
    Child = std::make_unique<ChildProcess>(testing_support::BinaryPath("sem_helper"), steps, dir.Path(), Output);
    if (!ns.empty()) setenv("TARVONEL_NAMESPACE", own.c_str(), 1);
  }
  // Reads the whole file anew at each call, so a caller that polls sees what the child has written
  // so far. A file that cannot be opened counts as no output yet, not as an error.
  std::string Text() const {
    std::FILE* file = std::fopen(Output.c_str(), "rb");
    if (file == nullptr) return "";
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
  }
  // The newline is part of the search, so a line that is only half written does not match. The
  // start of the line is not tied down: " detached" also finds a longer line that ends in that
  // word, which the fork test uses.
  bool Says(const std::string& line, int timeoutMs = 10000) const {
    return testing_support::WaitUntil([&] { return Text().find(line + "\n") != std::string::npos; }, timeoutMs);
  }
  // Waits for the end of the process after the signal, up to 10 s, so that the next step of a test
  // meets a dead process and not one that is about to die. SIGKILL cannot be caught, so the helper
  // runs no clean-up of its own.
  void Kill() {
    Child->Signal(SIGKILL);
    Child->WaitExit(10000);
  }
  bool Ends(int timeoutMs = 10000) { return Child->WaitExit(timeoutMs); }
  int ExitCode() const { return Child->ExitCode(); }
  pid_t Pid() const { return Child->Pid(); }

 private:
  // Counts on through all tests of this program, so that several helpers of one scratch directory
  // write to files of their own.
  static inline int Serial = 0;
  std::string Output;
  std::unique_ptr<ChildProcess> Child;
};

// A namespace derived from the test's own, so that it differs from the one that the test process
// is attached to. Use one suffix per purpose: two helpers given the same suffix share their
// objects.
std::string Other(const std::string& suffix) { return testing_support::TestNamespace() + "-" + suffix; }

// Has to spell the path exactly as the platform code does, or the checks that a directory is gone
// would pass for the wrong reason. For namespace "t-apart" and effective user 1000 it gives
// "/dev/shm/tarvonel.t-apart-1000".
std::string DirectoryOf(const std::string& ns) {
  return "/dev/shm/tarvonel." + ns + "-" + std::to_string(geteuid());
}

class NamedObjectsAcrossProcesses : public testing::Test {
 protected:
  // Runs after each test of this fixture, failed ones included, and looks at the table of the
  // test's own namespace. Tables that helpers used under another namespace are not covered by it.
  void TearDown() override { EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), ""); }
  ScratchDir Dir;
};

// The helper opens the name in lower case although it was created in upper case, so the test also
// needs names to match whatever their case. The time-out 4294967295 is the 32-bit -1, a wait
// without end: only the post can let the helper finish.
TEST_F(NamedObjectsAcrossProcesses, PostInOneProcessWakesAWaiterInAnother) {
  HEV go = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\CROSS\\GO", &go, 0, 0), NO_ERROR);
  Helper waiter(Dir, {"open-event", "\\sem32\\cross\\go", "print", "waiting", "wait", "\\sem32\\cross\\go", "4294967295"});
  ASSERT_TRUE(waiter.Says("waiting"));
  // Shows that the wait does not return by itself. "waiting" is printed before the wait begins, so
  // the post below may even come first; that does no harm, as an event stays posted until it is
  // reset.
  EXPECT_FALSE(waiter.Says("wait 0", 100));
  ASSERT_EQ(DosPostEventSem(go), NO_ERROR);
  ASSERT_TRUE(waiter.Ends());
  EXPECT_NE(waiter.Text().find("wait 0\n"), std::string::npos) << waiter.Text();
  DosCloseEventSem(go);
}

TEST_F(NamedObjectsAcrossProcesses, WaitsInAnotherProcessTimeOut) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\CROSS\\QUIET", &hev, 0, 0), NO_ERROR);
  Helper waiter(Dir, {"open-event", "\\SEM32\\CROSS\\QUIET", "wait", "\\SEM32\\CROSS\\QUIET", "0", "wait",
                      "\\SEM32\\CROSS\\QUIET", "50"});
  ASSERT_TRUE(waiter.Ends());
  // 640 is ERROR_TIMEOUT, expected both from the wait of 0 ms, which only looks, and from the one
  // of 50 ms, which sleeps first. Comparing the whole text also rules out extra output.
  EXPECT_EQ(waiter.Text(), "open-event 0\nwait 640\nwait 640\n");
  DosCloseEventSem(hev);
}

TEST_F(NamedObjectsAcrossProcesses, KilledCreatorLeavesItsNamesFree) {
  Helper holder(Dir, {"create-event", "\\SEM32\\KILLED\\EVENT", "posted", "create-mutex", "\\SEM32\\KILLED\\MUTEX",
                      "owned", "create-muxwait", "\\SEM32\\KILLED\\MUX", "\\SEM32\\KILLED\\EVENT", "print", "ready", "hang"});
  ASSERT_TRUE(holder.Says("ready"));
  HEV hev = 0;
  // The name has to be taken while the holder lives; otherwise the success after the kill would
  // prove nothing.
  EXPECT_EQ(DosCreateEventSem("\\SEM32\\KILLED\\EVENT", &hev, 0, 0), ERROR_DUPLICATE_NAME);
  holder.Kill();
  EXPECT_EQ(DosCreateEventSem("\\SEM32\\KILLED\\EVENT", &hev, 0, 0), NO_ERROR);
  HMTX hmtx = 0;
  EXPECT_EQ(DosOpenMutexSem("\\SEM32\\KILLED\\MUTEX", &hmtx), ERROR_SEM_NOT_FOUND);
  EXPECT_EQ(DosCreateMutexSem("\\SEM32\\KILLED\\MUTEX", &hmtx, 0, 0), NO_ERROR);
  // The new mutex must not inherit the dead owner: a request with no time to wait gets it at once,
  // with NO_ERROR and not ERROR_SEM_OWNER_DIED.
  EXPECT_EQ(DosRequestMutexSem(hmtx, 0), NO_ERROR);
  const SEMRECORD record{hev, 1};
  HMUX hmux = 0;
  EXPECT_EQ(DosCreateMuxWaitSem("\\SEM32\\KILLED\\MUX", &hmux, 1, &record, DCMW_WAIT_ANY), NO_ERROR);
  DosCloseMuxWaitSem(hmux);
  DosReleaseMutexSem(hmtx);
  DosCloseMutexSem(hmtx);
  DosCloseEventSem(hev);
}

// Each cycle starts a helper that takes the same two names and is killed while it holds them. One
// name still taken from the cycle before would show up as a code other than 0 in the helper's
// output.
TEST_F(NamedObjectsAcrossProcesses, StartKillRestartNeverFindsTheNameTaken) {
  HEV ready = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\CYCLE\\READY", &ready, 0, 0), NO_ERROR);
  for (int cycle = 0; cycle < 150; ++cycle) {
    Helper daemon(Dir, {"create-mutex", "\\SEM32\\CYCLE\\RUNNING", "owned", "create-event", "\\SEM32\\CYCLE\\EXIT",
                        "open-event", "\\SEM32\\CYCLE\\READY", "post", "\\SEM32\\CYCLE\\READY", "hang"});
    // The helper posts READY after both of its creates, so once this wait returns, their results
    // have been reached and the kill cannot come before them.
    ASSERT_EQ(DosWaitEventSem(ready, 10000), NO_ERROR) << "cycle " << cycle;
    ULONG count = 0;
    // Without the reset, the next cycle's wait would be met by this cycle's post, and its helper
    // could be killed before it had created anything.
    DosResetEventSem(ready, &count);
    daemon.Kill();
    // Finding the text at position 0 means that the output starts with it. The line of the post
    // step is left out of the comparison, because the kill may come before it is written.
    ASSERT_EQ(daemon.Text().rfind("create-mutex 0\ncreate-event 0\nopen-event 0\n", 0), 0u) << "cycle " << cycle;
  }
  DosCloseEventSem(ready);
}

TEST_F(NamedObjectsAcrossProcesses, MutexOfAKilledOwnerGoesToTheNextRequester) {
  HMTX hmtx = 0;
  ASSERT_EQ(DosCreateMutexSem("\\SEM32\\OWNER\\DIES", &hmtx, 0, 0), NO_ERROR);
  // The owner requests the mutex twice, so that the query below has a nesting count of 2 to report
  // and the death leaves more than one level to undo.
  Helper owner(Dir, {"open-mutex", "\\SEM32\\OWNER\\DIES", "request", "\\SEM32\\OWNER\\DIES", "0", "request",
                     "\\SEM32\\OWNER\\DIES", "0", "print", "owned", "hang"});
  ASSERT_TRUE(owner.Says("owned"));
  EXPECT_EQ(owner.Text(), "open-mutex 0\nrequest 0\nrequest 0\nowned\n");
  EXPECT_EQ(DosRequestMutexSem(hmtx, 0), ERROR_TIMEOUT);
  PID pid = 0;
  TID tid = 0;
  ULONG count = 0;
  EXPECT_EQ(DosQueryMutexSem(hmtx, &pid, &tid, &count), NO_ERROR);
  EXPECT_EQ(count, 2u);
  owner.Kill();
  // After the kill the query reports the death, and so does the request below. That request still
  // hands over the mutex: the queries after it show a count of 1, not 3, and this process as the
  // owner.
  EXPECT_EQ(DosQueryMutexSem(hmtx, &pid, &tid, &count), ERROR_SEM_OWNER_DIED);
  EXPECT_EQ(DosRequestMutexSem(hmtx, 5000), ERROR_SEM_OWNER_DIED);
  EXPECT_EQ(DosQueryMutexSem(hmtx, &pid, &tid, &count), NO_ERROR);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(pid, static_cast<PID>(getpid()));
  EXPECT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
  // The death is reported to one requester. Once that one has released the mutex, a request gives
  // plain NO_ERROR again.
  EXPECT_EQ(DosRequestMutexSem(hmtx, 0), NO_ERROR);
  EXPECT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
  DosCloseMutexSem(hmtx);
}

TEST_F(NamedObjectsAcrossProcesses, WaiterKilledWhileBlockedLeavesNothingBehind) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\WAITER\\DIES", &hev, 0, 0), NO_ERROR);
  // The muxwait belongs to the helper alone, while the event is shared with the test. After the
  // kill the muxwait has to vanish and the event has to stay, without the helper's handle.
  Helper waiter(Dir, {"open-event", "\\SEM32\\WAITER\\DIES", "create-muxwait", "\\SEM32\\WAITER\\MUX",
                      "\\SEM32\\WAITER\\DIES", "print", "waiting", "muxwait", "\\SEM32\\WAITER\\MUX", "4294967295"});
  ASSERT_TRUE(waiter.Says("waiting"));
  waiter.Kill();
  EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
  HMUX mux = 0;
  EXPECT_EQ(DosOpenMuxWaitSem("\\SEM32\\WAITER\\MUX", &mux), ERROR_SEM_NOT_FOUND);
  struct Seen {
    ULONG handles = 0;
    int objects = 0;
  } seen;
  // The lambda captures nothing and gets its counters through the context pointer. Names outside
  // this test's prefix are passed over, so other objects in the table do not change the counts.
  DosEnumNamedObjects(
      [](const NamedObjectInfo& info, void* context) {
        auto& s = *static_cast<Seen*>(context);
        if (std::string(info.name).rfind("\\SEM32\\WAITER\\", 0) != 0) return;
        ++s.objects;
        s.handles += info.handles;
      },
      &seen);
  // What remains is the event with the test's own handle. Two objects would mean that the muxwait
  // outlived its process; two handles, that the killed process still counts as a user of the
  // event.
  EXPECT_EQ(seen.objects, 1);
  EXPECT_EQ(seen.handles, 1u);
  DosCloseEventSem(hev);
}

TEST_F(NamedObjectsAcrossProcesses, ForkedChildDoesNotKeepAKilledParentAlive) {
  Helper parent(Dir, {"create-event", "\\SEM32\\FORK\\NAME", "fork-sleeper", "print", "ready", "hang"});
  ASSERT_TRUE(parent.Says("ready"));
  // Until the child has closed what it shares with its parent, the parent's lock on its
  // byte of the live file stays held, killed or not.
  ASSERT_TRUE(parent.Says(" detached"));
  const std::string text = parent.Text();
  // Looks for the start of the line that ends in " detached". When that is the first line of the
  // output there is no newline before it, rfind gives npos, and the search for "sleeper " starts
  // at 0.
  const auto line = text.rfind('\n', text.find(" detached\n"));
  const auto at = text.find("sleeper ", line == std::string::npos ? 0 : line + 1);
  ASSERT_NE(at, std::string::npos);
  // 8 is the length of "sleeper ". From "sleeper 4321 detached" atol reads 4321 and stops at the
  // space.
  const pid_t sleeper = static_cast<pid_t>(std::atol(text.c_str() + at + 8));
  // atol gives 0 when it finds no digits, and kill with pid 0 would signal the test's own process
  // group, so the test must stop here in that case.
  ASSERT_GT(sleeper, 0);
  parent.Kill();
  HEV hev = 0;
  EXPECT_EQ(DosCreateEventSem("\\SEM32\\FORK\\NAME", &hev, 0, 0), NO_ERROR);
  DosCloseEventSem(hev);
  // Killed only now: the forked child has to be alive while the name is taken, or the test would
  // not show that a surviving child leaves its parent's names free.
  kill(sleeper, SIGKILL);
}

TEST_F(NamedObjectsAcrossProcesses, TwoNamespacesDoNotSeeEachOther) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\APART", &hev, 0, 0), NO_ERROR);
  Helper other(Dir, {"open-event", "\\SEM32\\APART", "create-event", "\\SEM32\\APART"}, Other("apart"));
  ASSERT_TRUE(other.Ends());
  // 187 is ERROR_SEM_NOT_FOUND: the name exists in the test's namespace but not in the helper's,
  // so the helper can then create it for itself.
  EXPECT_EQ(other.Text(), "open-event 187\ncreate-event 0\n");
  // The other namespace's last process removed its directory as it left.
  EXPECT_FALSE(std::filesystem::exists(DirectoryOf(Other("apart"))));
  DosCloseEventSem(hev);
}

TEST_F(NamedObjectsAcrossProcesses, NamespaceIsPrivateToItsUser) {
  const std::string dir = os2::sem_testing::NamespaceDirectory();
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  // lstat, not stat, so that a symbolic link is seen as a link and fails the type check instead of
  // passing for its target. The mask 07777 also takes in the set-id and sticky bits.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  for (const char* file : {"table", "live"}) {
    ASSERT_EQ(lstat((dir + "/" + file).c_str(), &st), 0) << file;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    EXPECT_EQ(st.st_uid, geteuid()) << file;
  }
}

// Prepares a namespace directory in a state that must be refused.
struct Unsafe {
  // More than a label for messages: the loop compares this text to skip the case that needs root,
  // so both places have to change together.
  const char* what;
  // A plain function pointer, so the lambdas of the cases cannot capture. An ASSERT that fails in
  // one of them returns from that lambda and marks the test as failed; the loop itself goes on.
  void (*prepare)(const std::string& dir);
};

TEST_F(NamedObjectsAcrossProcesses, UnsafeNamespaceDirectoriesAreRefused) {
  const Unsafe cases[] = {
      {"symbolic link", [](const std::string& dir) { ASSERT_EQ(symlink("/tmp", dir.c_str()), 0); }},
      {"open to others", [](const std::string& dir) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         // mkdir's mode is cut down by the umask, so asking it for 0755 might give less. chmod
         // sets exactly the bits that the case is about; the fchmod of the table below does the
         // same.
         ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
       }},
      {"table open to others", [](const std::string& dir) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         const int fd = open((dir + "/table").c_str(), O_CREAT | O_WRONLY, 0600);
         ASSERT_GE(fd, 0);
         fchmod(fd, 0644);
         close(fd);
       }},
      {"table is a symbolic link", [](const std::string& dir) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         ASSERT_EQ(symlink("/tmp/tarvonel-nowhere", (dir + "/table").c_str()), 0);
       }},
      {"another user's", [](const std::string& dir) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         if (geteuid() == 0) {
           ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
         }
       }},
  };
  int serial = 0;
  for (const Unsafe& c : cases) {
    if (std::string(c.what) == "another user's" && geteuid() != 0) continue;  // needs root to hand it over
    // A namespace per case, so that what one case leaves behind cannot decide the next one.
    const std::string ns = Other("unsafe" + std::to_string(++serial));
    const std::string dir = DirectoryOf(ns);
    c.prepare(dir);
    Helper helper(Dir, {"create-event", "\\SEM32\\X"}, ns);
    ASSERT_TRUE(helper.Ends()) << c.what;
    // 5 is ERROR_ACCESS_DENIED. The helper must also say why, and it has to end by itself instead
    // of hanging on the refused directory.
    EXPECT_NE(helper.Text().find("create-event 5\n"), std::string::npos) << c.what << ": " << helper.Text();
    EXPECT_NE(helper.Text().find("tarvonel: named objects:"), std::string::npos) << c.what;
    std::error_code ignored;
    // For a link only the link is removed, not what it points to; the other cases left a real
    // directory, perhaps with a table in it.
    if (std::filesystem::is_symlink(dir)) {
      std::filesystem::remove(dir, ignored);
    } else {
      std::filesystem::remove_all(dir, ignored);
    }
  }
}

TEST_F(NamedObjectsAcrossProcesses, InvalidNamespaceNameFailsEveryCreate) {
  Helper helper(Dir, {"create-event", "\\SEM32\\X", "open-mutex", "\\SEM32\\X"}, "bad/name");
  ASSERT_TRUE(helper.Ends());
  // A slash cannot be part of a single directory name. The open fails with the same 123 as the
  // create, not with 187 for a name not found: the namespace is refused before a name is looked
  // up.
  EXPECT_EQ(helper.Text(), "create-event 123\nopen-mutex 123\n");
}

TEST_F(NamedObjectsAcrossProcesses, TableOfAnotherLayoutIsRefusedWhileInUse) {
  const std::string ns = Other("foreign");
  Helper user(Dir, {"create-event", "\\SEM32\\OLD", "print", "ready", "hang"}, ns);
  ASSERT_TRUE(user.Says("ready"));
  // Pretend that the live user runs a build with another layout version.
  const int fd = open((DirectoryOf(ns) + "/table").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const std::uint32_t version = 0x7777;
  // Overwrites the four bytes at offset 4 of the table, where its layout version is kept, while
  // the first helper still has the table in use.
  ASSERT_EQ(pwrite(fd, &version, sizeof version, 4), static_cast<ssize_t>(sizeof version));
  close(fd);
  Helper refused(Dir, {"create-event", "\\SEM32\\NEW"}, ns);
  ASSERT_TRUE(refused.Ends());
  EXPECT_NE(refused.Text().find("create-event 50\n"), std::string::npos) << refused.Text();
  EXPECT_NE(refused.Text().find("another layout"), std::string::npos) << refused.Text();
  // Once nobody uses the old table, it is started afresh.
  user.Kill();
  Helper fresh(Dir, {"create-event", "\\SEM32\\OLD"}, ns);
  ASSERT_TRUE(fresh.Ends());
  // The same name that the killed helper held is free again, and the output has no message about a
  // layout: the changed table was not carried over.
  EXPECT_EQ(fresh.Text(), "create-event 0\n");
  EXPECT_FALSE(std::filesystem::exists(DirectoryOf(ns)));
}

// rm -rf of the directory, a login manager's RemoveIPC, or a rename of the directory.
class RemovedNamespace : public testing::TestWithParam<bool> {
 protected:
  ScratchDir Dir;
};

TEST_P(RemovedNamespace, IsNoticedAndStillServesItsProcess) {
  const bool renamed = GetParam();
  const std::string ns = Other(renamed ? "renamed" : "removed");
  // The helper stops at "until-unlinked" until it notices the loss. The steps after it then create
  // a new name, open the old one and post it, so both kinds are tried after the directory has
  // gone.
  Helper user(Dir, {"create-event", "\\SEM32\\A", "print", "ready", "until-unlinked", "create-event", "\\SEM32\\B",
                    "open-event", "\\SEM32\\A", "post", "\\SEM32\\A"},
              ns);
  ASSERT_TRUE(user.Says("ready"));
  std::error_code ignored;
  if (renamed) {
    std::filesystem::rename(DirectoryOf(ns), DirectoryOf(ns) + "-moved", ignored);
    // Checked in spite of its name: without a successful rename the helper would have nothing to
    // notice and the test would only run into its time limit.
    ASSERT_FALSE(ignored);
  } else {
    ASSERT_GT(std::filesystem::remove_all(DirectoryOf(ns), ignored), 0u);
  }
  ASSERT_TRUE(user.Ends(30000));
  // Its own objects, and names among them, go on working in the process.
  EXPECT_EQ(user.Text(), "create-event 0\nready\nunlinked 3\ncreate-event 0\nopen-event 0\npost 0\n");
  // Another process meets a namespace of its own.
  Helper other(Dir, {"open-event", "\\SEM32\\A"}, ns);
  ASSERT_TRUE(other.Ends());
  EXPECT_EQ(other.Text(), "open-event 187\n");
  // Removes the renamed directory. In the run that deleted it instead there is nothing at this
  // path, and remove_all then does nothing.
  std::filesystem::remove_all(DirectoryOf(ns) + "-moved", ignored);
}

INSTANTIATE_TEST_SUITE_P(Ways, RemovedNamespace, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Renamed" : "Removed"; });

TEST_F(NamedObjectsAcrossProcesses, KilledProcessLeavesNoNamespaceThatBlocks) {
  const std::string ns = Other("left");
  Helper killed(Dir, {"create-mutex", "\\SEM32\\LEFT", "owned", "print", "ready", "hang"}, ns);
  ASSERT_TRUE(killed.Says("ready"));
  killed.Kill();
  Helper next(Dir, {"create-mutex", "\\SEM32\\LEFT", "owned", "request", "\\SEM32\\LEFT", "0"}, ns);
  ASSERT_TRUE(next.Ends());
  // The request is made by the mutex's new owner, so it nests and succeeds at once. Were the
  // killed process still the owner, the create would fail because of the name.
  EXPECT_EQ(next.Text(), "create-mutex 0\nrequest 0\n");
  EXPECT_FALSE(std::filesystem::exists(DirectoryOf(ns)));
}

TEST_F(NamedObjectsAcrossProcesses, DeathInsideTheTableLockIsRepairedByTheNextHolder) {
  HEV kept = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\REPAIR\\KEPT", &kept, 0, 0), NO_ERROR);
  // Read before the helper starts, because the count may already be above 0 from earlier tests;
  // only the difference tells something.
  const std::uint32_t before = os2::sem_testing::TableRecoveries();
  // Given no namespace, the helper attaches to the test's own, so the lock that it dies with is
  // the one that the test needs next.
  Helper dying(Dir, {"create-event", "\\SEM32\\REPAIR\\GONE", "open-event", "\\SEM32\\REPAIR\\KEPT", "die-in-table"});
  ASSERT_TRUE(dying.Ends());
  // Tells the intended death inside the lock from a helper that ended earlier or in another way.
  EXPECT_EQ(dying.ExitCode(), 9);
  // The next call takes the lock from the dead holder and rebuilds the table.
  HEV gone = 0;
  EXPECT_EQ(DosCreateEventSem("\\SEM32\\REPAIR\\GONE", &gone, 0, 0), NO_ERROR);
  EXPECT_EQ(os2::sem_testing::TableRecoveries(), before + 1);
  EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "");
  // The rebuild has to keep the objects of the living: the event that the test created before the
  // death still takes a post.
  EXPECT_EQ(DosPostEventSem(kept), NO_ERROR);
  DosCloseEventSem(gone);
  DosCloseEventSem(kept);
}

// A muxwait of more members than one vectored wait takes, held by a process that dies
// (killed, or inside the table lock): its members lose it, and the table's count of the
// wide muxwaits that hold each event agrees again.
TEST_F(NamedObjectsAcrossProcesses, AWideMuxwaitOfADeadProcessLetsGoOfItsMembers) {
  // Must stay at or above the size from which a muxwait counts as wide, or no wide counts would be
  // involved. The wide muxwait tests cross that size between 127 and 128 members.
  constexpr int kMembers = 130;
  for (const bool insideTheLock : {false, true}) {
    // Each round has names of its own, so that the second one does not depend on how the first was
    // cleaned up.
    const std::string prefix = std::string("\\SEM32\\WIDEDEAD\\") + (insideTheLock ? "LOCK\\" : "KILL\\");
    std::vector<HEV> events(kMembers, 0);
    std::vector<std::string> steps;
    std::vector<std::string> names;
    for (int i = 0; i < kMembers; ++i) {
      names.push_back(prefix + std::to_string(i));
      ASSERT_EQ(DosCreateEventSem(names.back().c_str(), &events[i], 0, 0), NO_ERROR);
      // The helper opens each event before it builds the muxwait, so that it has handles of its
      // own to the members.
      steps.insert(steps.end(), {"open-event", names.back()});
    }
    steps.insert(steps.end(), {"create-muxwait", prefix + "MUX"});
    steps.insert(steps.end(), names.begin(), names.end());
    steps.insert(steps.end(), {"print", "ready"});
    steps.push_back(insideTheLock ? "die-in-table" : "hang");
    Helper dying(Dir, steps);
    ASSERT_TRUE(dying.Says("ready")) << insideTheLock;
    if (!insideTheLock) {
      // The counts have to agree while the wide muxwait exists too. In the other round the helper
      // may already have died with the lock, so the table is not looked at here.
      EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "");
      dying.Kill();
    }
    ASSERT_TRUE(dying.Ends());
    // Taking the name runs the clean-up of the dead process (and, after a death inside the
    // lock, the rebuild of the table first).
    HMUX mux = 0;
    const SEMRECORD record{events[0], 0};
    // This muxwait has one member and is not wide itself. When the check below passes, the 130
    // members no longer carry a count from the dead one.
    EXPECT_EQ(DosCreateMuxWaitSem((prefix + "MUX").c_str(), &mux, 1, &record, DCMW_WAIT_ANY), NO_ERROR) << insideTheLock;
    EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "") << insideTheLock;
    DosCloseMuxWaitSem(mux);
    for (const HEV hev : events) DosCloseEventSem(hev);
  }
}

TEST_F(NamedObjectsAcrossProcesses, NamespacesOfKilledProcessesAreSweptAway) {
  const std::string ns = Other("swept");
  Helper killed(Dir, {"create-event", "\\SEM32\\SWEPT", "print", "ready", "hang"}, ns);
  ASSERT_TRUE(killed.Says("ready"));
  killed.Kill();
  // Any process that attaches to its own namespace removes the abandoned one.
  Helper other(Dir, {"create-event", "\\SEM32\\ELSEWHERE"}, Other("sweeper"));
  ASSERT_TRUE(other.Ends());
  EXPECT_FALSE(std::filesystem::exists(DirectoryOf(ns)));
}

TEST_F(NamedObjectsAcrossProcesses, StressOfProcessesAndThreadsLosesNoWakeUp) {
  constexpr int kProcesses = 4;
  std::vector<HEV> ring(kProcesses, 0);
  // The events are made before the helpers start and stay open in the test until the end, so that
  // the names exist whenever a helper gets to open them.
  for (int i = 0; i < kProcesses; ++i) {
    const std::string name = "\\SEM32\\STRESS\\RING\\" + std::to_string(i);
    ASSERT_EQ(DosCreateEventSem(name.c_str(), &ring[i], 0, 0), NO_ERROR);
  }
  std::vector<HEV> noise(4, 0);
  std::vector<HMTX> noiseMutexes(2, 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(DosCreateEventSem(("\\SEM32\\STRESS\\NOISE\\E" + std::to_string(i)).c_str(), &noise[i], 0, 0), NO_ERROR);
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(DosCreateMutexSem(("\\SEM32\\STRESS\\NOISE\\M" + std::to_string(i)).c_str(), &noiseMutexes[i], 0, 0), NO_ERROR);
  }
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < kProcesses; ++i) {
    helpers.push_back(std::make_unique<Helper>(
        Dir, std::vector<std::string>{"ring", std::to_string(i), std::to_string(kProcesses), "2000", "noise", "1",
                                      std::to_string(i + 1)}));
  }
  // Noise that is killed half way: its handles and owned mutexes must not hurt the others.
  Helper victim(Dir, {"noise", "30", "99"});
  // The events were all created unposted, so this one post sets the ring going. A wake-up that got
  // lost on the way would leave a helper waiting, which shows below as a failed Ends after 30 s.
  ASSERT_EQ(DosPostEventSem(ring[0]), NO_ERROR);
  // Gives the victim time to get into its work, so that the kill meets it with handles and perhaps
  // mutexes held. The result does not depend on where exactly it is hit.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  victim.Kill();
  for (auto& helper : helpers) {
    ASSERT_TRUE(helper->Ends(30000));
    EXPECT_EQ(helper->ExitCode(), 0) << helper->Text();
    EXPECT_NE(helper->Text().find("ring done\n"), std::string::npos) << helper->Text();
    EXPECT_NE(helper->Text().find("noise done\n"), std::string::npos) << helper->Text();
  }
  for (const HEV hev : ring) DosCloseEventSem(hev);
  for (const HEV hev : noise) DosCloseEventSem(hev);
  for (const HMTX hmtx : noiseMutexes) DosCloseMutexSem(hmtx);
}

// What InspectNamedObjects finds in another namespace, and its code.
struct Inspection {
  APIRET rc = NO_ERROR;
  std::vector<NamedObjectInfo> objects;
};

Inspection InspectIn(const std::string& ns) {
  // The test process is attached already; an inspection reads the variable at each call.
  os2::sem_testing::NamespaceDirectory();
  const std::string own = testing_support::TestNamespace();
  setenv("TARVONEL_NAMESPACE", ns.c_str(), 1);
  Inspection found;
  found.rc = InspectNamedObjects(
      [](const NamedObjectInfo& info, void* context) { static_cast<Inspection*>(context)->objects.push_back(info); },
      &found);
  // Put back before returning, because a Helper that is started later without a namespace inherits
  // the variable and has to land in the test's own.
  setenv("TARVONEL_NAMESPACE", own.c_str(), 1);
  return found;
}

// The names in a namespace directory with each file's bytes summed up: what an inspection
// must leave as it found it.
std::string Fingerprint(const std::string& dir) {
  std::string print;
  std::error_code error;
  // A missing directory has a fingerprint as well, so that a test can show that an inspection did
  // not create one.
  if (!std::filesystem::exists(dir, error)) return "none";
  // The mode is written in decimal: a directory with 0755 and no files gives "493:".
  print += std::to_string(static_cast<unsigned>(std::filesystem::status(dir).permissions())) + ":";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // A directory is listed in no particular order; without the sort, an unchanged directory could
  // give two different strings.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::size_t sum = 0;
    std::FILE* file = std::fopen((dir + "/" + name).c_str(), "rb");
    if (file == nullptr) return "unreadable " + name;
    std::vector<char> block(1 << 20);
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
      // The old sum is multiplied before the new block's hash is mixed in, so the order of the
      // blocks matters too. The values may be compared within one run of the program only, as
      // std::hash promises no more.
      sum = sum * 1099511628211ull ^ std::hash<std::string_view>{}(std::string_view(block.data(), n));
    }
    std::fclose(file);
    print += " " + name + "=" + std::to_string(sum);
  }
  return print;
}

// An inspection sees what live processes hold, with their states, and nothing that a
// killed process left; it changes no byte of the namespace, and makes, locks for writing
// and removes no namespace: neither one that does not exist, nor one whose processes have
// all died, nor one that is refused.
TEST_F(NamedObjectsAcrossProcesses, InspectionReadsWhatLiveProcessesHoldAndChangesNothing) {
  const std::string ns = Other("inspected");
  // Two posts without a reset, so that the inspection has to report a post count of 2 and not
  // merely that the event is posted.
  Helper holder(Dir, {"create-event", "\\SEM32\\SEEN\\EVENT", "post", "\\SEM32\\SEEN\\EVENT", "post",
                      "\\SEM32\\SEEN\\EVENT", "create-mutex", "\\SEM32\\SEEN\\OWNED", "owned", "create-mutex",
                      "\\SEM32\\SEEN\\FREE", "print", "ready", "hang"},
                ns);
  ASSERT_TRUE(holder.Says("ready"));
  Helper killed(Dir, {"open-event", "\\SEM32\\SEEN\\EVENT", "create-mutex", "\\SEM32\\SEEN\\DEAD", "owned", "open-mutex",
                      "\\SEM32\\SEEN\\FREE", "request", "\\SEM32\\SEEN\\FREE", "0", "print", "ready", "hang"},
                ns);
  ASSERT_TRUE(killed.Says("ready"));
  killed.Kill();
  const std::string dir = DirectoryOf(ns);
  // Taken after the kill, so it includes what the dead process left in the table. The inspection
  // must leave that out of its report and yet not clean it up.
  const std::string before = Fingerprint(dir);

  const Inspection seen = InspectIn(ns);
  EXPECT_EQ(seen.rc, NO_ERROR);
  std::map<std::string, NamedObjectInfo> byName;
  for (const NamedObjectInfo& info : seen.objects) byName[info.name] = info;
  // Event, owned mutex and free mutex. The fourth name, DEAD, was held by the killed process alone
  // and must not be listed.
  ASSERT_EQ(byName.size(), 3u);
  const NamedObjectInfo& event = byName["\\SEM32\\SEEN\\EVENT"];
  EXPECT_EQ(event.kind, ObjectKind::Event);
  EXPECT_EQ(event.state, 2u);
  EXPECT_EQ(event.handles, 1u);  // the killed process's handle counts no more
  const NamedObjectInfo& owned = byName["\\SEM32\\SEEN\\OWNED"];
  EXPECT_EQ(owned.kind, ObjectKind::Mutex);
  EXPECT_EQ(owned.state, 1u);
  EXPECT_EQ(owned.ownerPid, static_cast<PID>(holder.Pid()));
  const NamedObjectInfo& free = byName["\\SEM32\\SEEN\\FREE"];
  EXPECT_EQ(free.state, 0u);  // its owner was killed
  EXPECT_EQ(free.ownerPid, 0u);
  EXPECT_EQ(Fingerprint(dir), before);

  // Held shared, the dead namespace is not swept away by a process of this user that
  // attaches meanwhile; the inspection shares the hold.
  const int hold = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(hold, 0);
  // The shared lock lasts until `hold` is closed. An exclusive lock here would get in the way of
  // the inspection, which takes a shared one itself.
  ASSERT_EQ(flock(hold, LOCK_SH), 0);
  holder.Kill();
  // A new fingerprint for the state in which no process is left; the one taken before belongs to
  // the time when the holder was alive.
  const std::string dead = Fingerprint(dir);
  const Inspection none = InspectIn(ns);
  EXPECT_EQ(none.rc, NO_ERROR);
  EXPECT_TRUE(none.objects.empty());
  EXPECT_EQ(Fingerprint(dir), dead);

  const std::string never = Other("never");
  // A namespace that does not exist is an empty one, not an error, and the look must not bring its
  // directory into being.
  EXPECT_EQ(InspectIn(never).rc, NO_ERROR);
  EXPECT_EQ(Fingerprint(DirectoryOf(never)), "none");
  EXPECT_EQ(Fingerprint(dir), dead);
  close(hold);

  const std::string refused = DirectoryOf(Other("refused"));
  ASSERT_EQ(mkdir(refused.c_str(), 0700), 0);
  ASSERT_EQ(chmod(refused.c_str(), 0755), 0);
  EXPECT_EQ(InspectIn(Other("refused")).rc, ERROR_ACCESS_DENIED);
  // The mode is still the refused 0755, and nothing follows the colon: the inspection neither
  // corrected the directory nor put a file in it.
  EXPECT_EQ(Fingerprint(refused), std::to_string(0755) + ":");
  // rmdir takes an empty directory only, so its success confirms once more that nothing was
  // created inside.
  EXPECT_EQ(rmdir(refused.c_str()), 0);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
