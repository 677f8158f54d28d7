// The file calls: open actions, opens that must not wait, appending, the deny-write sharing
// between processes (the log file and the flag presence test), byte-range locks, reading,
// writing, writes that never wait and records written whole, positioning, handle types,
// identities, deleting and time stamps.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/os2.h"
#include "platform/test_child.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ScratchDir;
using testing_support::TestChild;

namespace {

// How the daemon opens its log file, its flag files and the last-run file.
constexpr ULONG LogFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
// Write access with deny-write makes DosOpen take the exclusive lock, so a second open in this
// mode gets ERROR_SHARING_VIOLATION for as long as the first handle stays open.
constexpr ULONG LogMode = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE;
// Creates nothing: a missing name comes back from the open as ENOENT and is reported as
// ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when its directory is missing.
constexpr ULONG PresenceFlags = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
// Read-only with deny-write takes the other branch of the sharing rule: it is refused while the
// file is open for writing anywhere, even by a writer that holds no lock.
constexpr ULONG PresenceMode = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE;
// Asks for no exclusion, so a test can hold several handles on one file. A share value is still
// needed, since DosOpen refuses a mode whose share bits are 0.
constexpr ULONG SharedMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;

// Without hf the handle is closed at once, so a check of the result leaves no lock behind for the
// next open; with hf the caller must close it. After a failure *hf and *action are 0, because
// DosOpen fills them only on success, and 0 is never a valid handle: AddOpenFile skips it.
APIRET Open(const std::string& name, ULONG flags, ULONG mode, HFILE* hf = nullptr, ULONG* action = nullptr) {
  HFILE handle = 0;
  ULONG done = 0;
  const APIRET rc = DosOpen(name.c_str(), &handle, &done, 0, FILE_NORMAL, flags, mode, nullptr);
  if (action != nullptr) *action = done;
  if (hf != nullptr) {
    *hf = handle;
  } else if (rc == NO_ERROR) {
    DosClose(handle);
  }
  return rc;
}

// Opens like the log file and appends text, as the log file does with every line.
APIRET AppendAsLog(const std::string& name, const std::string& text) {
  HFILE hf = 0;
  const APIRET rc = Open(name, LogFlags, LogMode, &hf);
  if (rc != NO_ERROR) return rc;
  ULONG position = 0;
  ULONG written = 0;
  // LogMode lacks OPEN_FLAGS_APPEND, so the position starts at 0 and a write there would overwrite
  // the oldest lines. Moving to the end first is enough here because the deny-write lock keeps
  // other log writers out between the two calls.
  DosSetFilePtr(hf, 0, FILE_END, &position);
  const APIRET writeRc = DosWrite(hf, text.data(), static_cast<ULONG>(text.size()), &written);
  DosClose(hf);
  return writeRc;
}

// What a daemon does in the child: it opens the log file and keeps it open.
std::function<int()> OpensAsLog(const std::string& log) {
  // The name is captured by value, since the function runs after this call has returned. The
  // handle is deliberately left open: the child then holds the lock until it is released, and the
  // code of the open becomes the child's result.
  return [log] {
    HFILE hf = 0;
    return static_cast<int>(Open(log, LogFlags, LogMode, &hf));
  };
}

// Covers the exclusive lock between two processes, from the refusal while the child holds it to
// the successful open after its release.
TEST(Files, ALogFileHeldByAnotherProcessCannotBeOpenedForWriting) {
  ScratchDir dir;
  const std::string log = dir.File("tarvonel.log");
  TestChild daemon(OpensAsLog(log));
  ASSERT_EQ(daemon.Ready(), 0);

  EXPECT_EQ(Open(log, LogFlags, LogMode), ERROR_SHARING_VIOLATION);
  // Asking for more exclusion changes nothing: deny-read-write collides with the held lock just as
  // deny-write does.
  EXPECT_EQ(Open(log, LogFlags, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE), ERROR_SHARING_VIOLATION);
  // Readers are welcome while it is written.
  EXPECT_EQ(Open(log, PresenceFlags, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE), NO_ERROR);

  // The lock goes away with the child's descriptor. The opens above left nothing open in this
  // process either, so the append can take the lock itself.
  daemon.Release();
  EXPECT_EQ(AppendAsLog(log, "second daemon\n"), NO_ERROR);
}

// The lock belongs to the open file description and not to the process, so a second open is
// refused even here. DosClose drops the last reference to the OpenFile, whose destructor closes
// the descriptor and thereby frees the lock.
TEST(Files, ASecondDenyWriteOpenInTheSameProcessFailsToo) {
  ScratchDir dir;
  const std::string log = dir.File("twice.log");
  HFILE first = 0;
  ASSERT_EQ(Open(log, LogFlags, LogMode, &first), NO_ERROR);
  EXPECT_EQ(Open(log, LogFlags, LogMode), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DosClose(first), NO_ERROR);
  EXPECT_EQ(Open(log, LogFlags, LogMode), NO_ERROR);
}

// "old line\n" is 9 bytes, so the first append starts at 9 and the second at 18. For the new file
// the end is 0, and the same steps work.
TEST(Files, AppendingToTheLogFileKeepsWhatItHeld) {
  ScratchDir dir;
  dir.Write("kept.log", "old line\n");
  EXPECT_EQ(AppendAsLog(dir.File("kept.log"), "new line\n"), NO_ERROR);
  EXPECT_EQ(AppendAsLog(dir.File("kept.log"), "last line\n"), NO_ERROR);
  EXPECT_EQ(dir.Read("kept.log"), "old line\nnew line\nlast line\n");
  EXPECT_EQ(AppendAsLog(dir.File("fresh.log"), "first\n"), NO_ERROR);
  EXPECT_EQ(dir.Read("fresh.log"), "first\n");
}

// Guards the order inside DosOpen: it opens without O_TRUNC, applies the sharing rule and only
// then calls ftruncate. Truncating as part of the open would empty the file before the refusal is
// known.
TEST(Files, AReplaceIsRefusedBeforeItTruncatesAFileAnotherProcessHolds) {
  ScratchDir dir;
  dir.Write("held.log", "precious\n");
  const std::string log = dir.File("held.log");
  TestChild daemon(OpensAsLog(log));
  ASSERT_EQ(daemon.Ready(), 0);
  EXPECT_EQ(Open(log, OPEN_ACTION_REPLACE_IF_EXISTS, LogMode), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(dir.Read("held.log"), "precious\n");
}

// Only writers make the file count as absent; another process that merely reads it does not.
TEST(Files, AFileAnotherProcessHoldsOpenForWritingCountsAsAbsent) {
  ScratchDir dir;
  dir.Write("job.flg", "");
  const std::string flag = dir.File("job.flg");
  EXPECT_EQ(Open(flag, PresenceFlags, PresenceMode), NO_ERROR);
  {
    // A plain open() takes no lock, so this writer can be noticed only by the check for a file
    // open for writing. The descriptor stays open in the child for the length of the block.
    TestChild writer([&] { return open(flag.c_str(), O_WRONLY) >= 0 ? 0 : errno; });
    ASSERT_EQ(writer.Ready(), 0);
    EXPECT_EQ(Open(flag, PresenceFlags, PresenceMode), ERROR_SHARING_VIOLATION);
    // Without deny-write the same open succeeds.
    EXPECT_EQ(Open(flag, PresenceFlags, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
  }
  // Expects the writer to be gone with its block, which makes the file present again.
  EXPECT_EQ(Open(flag, PresenceFlags, PresenceMode), NO_ERROR);
  {
    // A reader's descriptor does not stand in the way of a read lease, so the presence test still
    // succeeds.
    TestChild reader([&] { return open(flag.c_str(), O_RDONLY) >= 0 ? 0 : errno; });
    ASSERT_EQ(reader.Ready(), 0);
    EXPECT_EQ(Open(flag, PresenceFlags, PresenceMode), NO_ERROR);
  }
}

// One row of the table below: the open to make, its expected code and the state it leaves. Rows
// that expect a failure carry 0 as action, which is not compared.
struct ActionCase {
  const char* what;
  const char* name;  // in the scratch directory, which holds "old" with "abc" and "sub/"
  ULONG flags;
  APIRET expected;
  ULONG action;          // when the open succeeds
  const char* content;   // of the file afterwards; null when it must not exist
};

// Runs the combinations of the two action groups that DosOpen cuts out of the flags with the masks
// 0x0F and 0xF0, each against an existing and a missing name where that matters.
TEST(Files, OpenActionsDecideBetweenExistingAndNewFiles) {
  constexpr ULONG OpenOnly = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
  constexpr ULONG CreateOnly = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
  constexpr ULONG ReplaceOnly = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
  constexpr ULONG OpenOrCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
  constexpr ULONG ReplaceOrCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
  // Flags of 0 mean failing for existing and new files alike, which DosOpen refuses before it
  // touches the file. The directory row opens for reading and writing, so the system itself
  // already refuses it; its content is null because a directory is not a regular file, though the
  // name remains.
  const ActionCase cases[] = {
      {"open an existing file", "old", OpenOnly, NO_ERROR, FILE_EXISTED, "abc"},
      {"open a missing file", "new", OpenOnly, ERROR_FILE_NOT_FOUND, 0, nullptr},
      {"open in a missing directory", "none/new", OpenOnly, ERROR_PATH_NOT_FOUND, 0, nullptr},
      {"create a new file", "new", CreateOnly, NO_ERROR, FILE_CREATED, ""},
      {"create over an existing file", "old", CreateOnly, ERROR_FILE_EXISTS, 0, "abc"},
      {"create in a missing directory", "none/new", CreateOnly, ERROR_PATH_NOT_FOUND, 0, nullptr},
      {"replace an existing file", "old", ReplaceOnly, NO_ERROR, FILE_TRUNCATED, ""},
      {"replace a missing file", "new", ReplaceOnly, ERROR_FILE_NOT_FOUND, 0, nullptr},
      {"open or create, existing", "old", OpenOrCreate, NO_ERROR, FILE_EXISTED, "abc"},
      {"open or create, missing", "new", OpenOrCreate, NO_ERROR, FILE_CREATED, ""},
      {"replace or create, existing", "old", ReplaceOrCreate, NO_ERROR, FILE_TRUNCATED, ""},
      {"replace or create, missing", "new", ReplaceOrCreate, NO_ERROR, FILE_CREATED, ""},
      {"fail both ways", "old", 0, ERROR_INVALID_PARAMETER, 0, "abc"},
      {"a directory", "sub", OpenOnly, ERROR_ACCESS_DENIED, 0, nullptr},
  };
  for (const ActionCase& c : cases) {
    // A new directory for each row, since rows create and truncate files that later rows expect in
    // their first state.
    ScratchDir dir;
    dir.Write("old", "abc");
    mkdir(dir.File("sub").c_str(), 0700);
    ULONG action = 0;
    EXPECT_EQ(Open(dir.File(c.name), c.flags, SharedMode, nullptr, &action), c.expected) << c.what;
    if (c.expected == NO_ERROR) {
      EXPECT_EQ(action, c.action) << c.what;
    }
    struct stat status {};
    // The test for a regular file is what lets the directory row count as having no file.
    const bool isFile = stat(dir.File(c.name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
    EXPECT_EQ(isFile, c.content != nullptr) << c.what;
    // Both conditions are needed: when the file is unexpectedly missing, the check above has
    // already reported it and there is nothing to read.
    if (c.content != nullptr && isFile) {
      EXPECT_EQ(dir.Read(c.name), c.content) << c.what;
    }
  }
}

// Follows one file pointer through writes, moves and reads, then checks that the closed handle is
// refused by the calls.
TEST(Files, ReadWriteAndPositionWorkOnOneHandle) {
  ScratchDir dir;
  HFILE hf = 0;
  ASSERT_EQ(Open(dir.File("data"), OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, SharedMode, &hf), NO_ERROR);
  ULONG count = 0;
  ASSERT_EQ(DosWrite(hf, "hello world", 11, &count), NO_ERROR);
  EXPECT_EQ(count, 11u);

  // Starts at a value no step here produces, so the 6 below must come from the call.
  ULONG position = 99;
  EXPECT_EQ(DosSetFilePtr(hf, 6, FILE_BEGIN, &position), NO_ERROR);
  EXPECT_EQ(position, 6u);
  char buffer[16] = {};
  // Asks for 16 bytes with only 5 left after position 6. A short read at the end of the file is a
  // success, and count tells how much of the buffer is valid.
  ASSERT_EQ(DosRead(hf, buffer, sizeof(buffer), &count), NO_ERROR);
  EXPECT_EQ(std::string(buffer, count), "world");
  // The read left the pointer at 11, so 5 back gives 6.
  EXPECT_EQ(DosSetFilePtr(hf, -5, FILE_CURRENT, &position), NO_ERROR);
  EXPECT_EQ(position, 6u);
  EXPECT_EQ(DosSetFilePtr(hf, 0, FILE_END, &position), NO_ERROR);
  EXPECT_EQ(position, 11u);
  EXPECT_EQ(DosRead(hf, buffer, sizeof(buffer), &count), NO_ERROR);
  EXPECT_EQ(count, 0u);  // at the end
  // From 11 this would lead to -9, which lseek refuses.
  EXPECT_NE(DosSetFilePtr(hf, -20, FILE_CURRENT, &position), NO_ERROR);
  // 7 is none of the three methods and is turned down before the handle is looked up.
  EXPECT_NE(DosSetFilePtr(hf, 0, 7, &position), NO_ERROR);
  EXPECT_EQ(DosClose(hf), NO_ERROR);

  // A closed handle reaches nothing any more.
  FILESTATUS3 info{};
  // The remaining arguments below are valid on purpose: the calls check them before the handle,
  // and a bad one would give ERROR_INVALID_PARAMETER instead.
  EXPECT_EQ(DosClose(hf), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosRead(hf, buffer, sizeof(buffer), &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosWrite(hf, "x", 1, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosSetFilePtr(hf, 0, FILE_BEGIN, &position), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &info, sizeof(info)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(dir.Read("data"), "hello world");
}

// The pointer is set to 2 and must still be there after three reads elsewhere, so the closing
// DosRead yields "llo".
TEST(Files, AReadAtAPositionLeavesTheFilePointerAlone) {
  ScratchDir dir;
  dir.Write("data", "hello world");
  HFILE hf = 0;
  ASSERT_EQ(Open(dir.File("data"), PresenceFlags, SharedMode, &hf), NO_ERROR);
  ULONG position = 0;
  ASSERT_EQ(DosSetFilePtr(hf, 2, FILE_BEGIN, &position), NO_ERROR);
  char buffer[16] = {};
  ULONG count = 0;
  ASSERT_EQ(ReadFileAt(hf, 6, buffer, 3, &count), NO_ERROR);
  EXPECT_EQ(std::string(buffer, count), "wor");
  ASSERT_EQ(ReadFileAt(hf, 8, buffer, sizeof(buffer), &count), NO_ERROR);
  EXPECT_EQ(std::string(buffer, count), "rld");  // short only at the end
  // A position beyond the end is no error; it reads 0 bytes, just as a read exactly at the end
  // does.
  ASSERT_EQ(ReadFileAt(hf, 40, buffer, sizeof(buffer), &count), NO_ERROR);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(DosRead(hf, buffer, 3, &count), NO_ERROR);
  EXPECT_EQ(std::string(buffer, count), "llo");
  DosClose(hf);
  EXPECT_EQ(ReadFileAt(hf, 0, buffer, 1, &count), ERROR_INVALID_HANDLE);
}

// PathExists uses stat, which follows links, so a link whose target is missing counts as absent.
// "file/below" fails too, because a plain file stands where a directory is needed.
TEST(Files, PathExistsFollowsLinksToWhatTheyReach) {
  ScratchDir dir;
  dir.Write("file", "x");
  mkdir(dir.File("folder").c_str(), 0700);
  symlink(dir.File("file").c_str(), dir.File("link").c_str());
  symlink(dir.File("gone").c_str(), dir.File("dangling").c_str());
  const struct {
    const char* name;
    bool exists;
  } cases[] = {{"file", true}, {"folder", true}, {"link", true}, {"dangling", false}, {"gone", false},
               {"gone/file", false}, {"file/below", false}};
  for (const auto& c : cases) EXPECT_EQ(PathExists(dir.File(c.name).c_str()), c.exists) << c.name;
  EXPECT_FALSE(PathExists(nullptr));
}

// The kernel may well give the second file the descriptor number that the first one freed. The
// handles differ all the same, because the table's counter only moves on and does not go back to a
// closed handle.
TEST(Files, HandlesAreNotReusedSoAStaleOneNeverReachesANewerFile) {
  ScratchDir dir;
  dir.Write("first", "1");
  dir.Write("second", "2");
  HFILE first = 0;
  ASSERT_EQ(Open(dir.File("first"), PresenceFlags, SharedMode, &first), NO_ERROR);
  ASSERT_EQ(DosClose(first), NO_ERROR);
  HFILE second = 0;
  ASSERT_EQ(Open(dir.File("second"), PresenceFlags, SharedMode, &second), NO_ERROR);
  EXPECT_NE(second, first);
  ULONG count = 0;
  // Were the handle reused, this byte would land in "second" and the last check would find "x".
  EXPECT_EQ(DosWrite(first, "x", 1, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosClose(second), NO_ERROR);
  EXPECT_EQ(dir.Read("second"), "2");
}

// Opens read-only so that it also works on a file nobody may write, and reads no data, so taking
// the stamps does not change the access time. The expectations do not stop the helper: after a
// failed open it returns zeroed information.
FILESTATUS3 StampOf(const std::string& name) {
  FILESTATUS3 info{};
  HFILE hf = 0;
  EXPECT_EQ(Open(name, PresenceFlags, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &hf), NO_ERROR);
  EXPECT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &info, sizeof(info)), NO_ERROR);
  DosClose(hf);
  return info;
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Checks that nanoseconds survive the way through statx and FILESTATUS3, and that a write moves
// the write time but not the access time.
TEST(Files, StampsAreReportedAtTheFileSystemsResolutionAndChangeOnWrite) {
  ScratchDir dir;
  dir.Write("watched.txt", "12345");
  const std::string name = dir.File("watched.txt");
  // Times set explicitly: reading a file need not change its access time (relatime).
  const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
  // The first entry is the access time, the second the write time.
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);

  const FILESTATUS3 before = StampOf(name);
  EXPECT_TRUE(Same(before.lastAccess, times[0]));
  EXPECT_TRUE(Same(before.lastWrite, times[1]));
  EXPECT_EQ(before.size, 5u);
  EXPECT_EQ(before.attributes & FILE_READONLY, 0u);

  HFILE hf = 0;
  ASSERT_EQ(Open(name, PresenceFlags, SharedMode, &hf), NO_ERROR);
  ULONG count = 0;
  // Overwrites the first 3 of 5 bytes. The write time becomes the current time, which is later
  // than the old value set above, so the comparison needs no pause.
  ASSERT_EQ(DosWrite(hf, "abc", 3, &count), NO_ERROR);
  DosClose(hf);
  const FILESTATUS3 after = StampOf(name);
  EXPECT_FALSE(Same(after.lastWrite, before.lastWrite));
  EXPECT_GT(after.lastWrite.tv_sec, before.lastWrite.tv_sec);
  EXPECT_TRUE(Same(after.lastAccess, before.lastAccess));

  // With no write bit left for anyone, the mode reads as OS/2's read-only attribute. The mode
  // alone decides, not whether this process could write.
  chmod(name.c_str(), 0444);
  EXPECT_EQ(StampOf(name).attributes & FILE_READONLY, FILE_READONLY);
}

// One row of the delete table. For the two missing names remains is false because they were not
// there to begin with.
struct DeleteCase {
  const char* what;
  const char* name;
  APIRET expected;
  bool remains;  // the name still exists afterwards
};

// DosDelete looks at the name with lstat before it unlinks, which is where the refusals for
// directories and read-only files come from. Linux alone would remove the read-only file, since
// unlink asks for rights on the directory, not on the file.
TEST(Files, DeleteRemovesFilesOnly) {
  const DeleteCase cases[] = {
      {"a file", "plain", NO_ERROR, false},
      {"a missing file", "missing", ERROR_FILE_NOT_FOUND, false},
      {"in a missing directory", "none/missing", ERROR_PATH_NOT_FOUND, false},
      {"a directory", "sub", ERROR_ACCESS_DENIED, true},
      {"a read-only file", "readonly", ERROR_ACCESS_DENIED, true},
  };
  for (const DeleteCase& c : cases) {
    ScratchDir dir;
    dir.Write("plain", "x");
    dir.Write("readonly", "x");
    chmod(dir.File("readonly").c_str(), 0444);
    mkdir(dir.File("sub").c_str(), 0700);
    EXPECT_EQ(DosDelete(dir.File(c.name).c_str()), c.expected) << c.what;
    EXPECT_EQ(access(dir.File(c.name).c_str(), F_OK) == 0, c.remains) << c.what;
  }
}

// FILE_READONLY makes DosOpen create the file with mode 0444, and DosDelete later reads that same
// mode back as the read-only attribute.
TEST(Files, AFileCreatedReadOnlyCannotBeDeleted) {
  ScratchDir dir;
  const std::string name = dir.File("locked.flg");
  HFILE hf = 0;
  // Calls DosOpen directly because the helper passes FILE_NORMAL. The null action pointer is
  // allowed. Without an action for existing files this is a single exclusive create.
  ASSERT_EQ(DosOpen(name.c_str(), &hf, nullptr, 0, FILE_READONLY, OPEN_ACTION_CREATE_IF_NEW, PresenceMode, nullptr),
            NO_ERROR);
  DosClose(hf);
  EXPECT_EQ(DosDelete(name.c_str()), ERROR_ACCESS_DENIED);
  // One write bit is enough to lift the attribute, so the same delete now succeeds.
  chmod(name.c_str(), 0644);
  EXPECT_EQ(DosDelete(name.c_str()), NO_ERROR);
}

// DosOpen passes O_CLOEXEC in the open itself, which leaves no moment in which another thread
// could start a program that inherits the descriptor.
TEST(Files, DescriptorsDoNotReachStartedPrograms) {
  ScratchDir dir;
  HFILE hf = 0;
  ASSERT_EQ(Open(dir.File("private"), LogFlags, LogMode, &hf), NO_ERROR);
  // The one descriptor open on the file must be close-on-exec.
  bool found = false;
  // A handle does not reveal its descriptor, so the test looks for it by the path behind each
  // entry in /proc/self/fd, leaving out the three standard streams.
  for (int fd = 3; fd < 1024; ++fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    // readlink adds no terminating zero, so the string below is built from the returned length. An
    // unused number gives -1 and is passed over.
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length <= 0 || std::string(target, length) != dir.File("private")) continue;
    found = true;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  // Without this the test would pass even if the loop had met no matching descriptor.
  EXPECT_TRUE(found);
  DosClose(hf);
}

// Opens name on another thread. When the open does not come back, an open of the FIFO as
// reader and writer lets it go, and *waited tells.
APIRET OpenOnAnotherThread(const std::string& name, ULONG flags, ULONG mode, bool* waited) {
  // The opener's thread captures local variables by reference, so it must be joined on every way
  // out; freeing a stuck open is what makes the join possible.
  std::promise<APIRET> result;
  std::future<APIRET> done = result.get_future();
  std::thread opener([&] { result.set_value(Open(name, flags, mode)); });
  *waited = done.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
  int release = -1;
  // Opening a FIFO for reading and writing does not block on Linux, and it supplies whichever end
  // the stuck open was waiting for.
  if (*waited) release = open(name.c_str(), O_RDWR | O_NONBLOCK);
  // Joined before the release descriptor is closed, so that the end the opener waits for stays
  // there until its open has returned.
  opener.join();
  if (release >= 0) close(release);
  return done.get();
}

// Covers the O_NONBLOCK of OpenName. A write-only open without a reader fails with ENXIO, and
// since that is not ENOENT, DosOpen gives up without trying to create. Read-only and read-write
// opens of a FIFO succeed at once.
TEST(Files, AFifoWithoutAReaderFailsAtOnceForWritingAndOpensForReading) {
  ScratchDir dir;
  const std::string fifo = dir.File("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  bool waited = false;
  EXPECT_NE(OpenOnAnotherThread(fifo, LogFlags, LogMode | OPEN_FLAGS_APPEND, &waited), NO_ERROR);
  EXPECT_FALSE(waited);
  EXPECT_EQ(OpenOnAnotherThread(fifo, PresenceFlags, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &waited), NO_ERROR);
  EXPECT_FALSE(waited);
  EXPECT_EQ(OpenOnAnotherThread(fifo, PresenceFlags, SharedMode, &waited), NO_ERROR);
  EXPECT_FALSE(waited);
}

// OPEN_FLAGS_APPEND becomes O_APPEND, so the kernel finds the end anew for each write instead of
// using the handle's own position.
TEST(Files, AppendingWritesGoToTheEndAsItIsThen) {
  ScratchDir dir;
  const std::string name = dir.File("tav.log");
  HFILE hf = 0;
  ASSERT_EQ(Open(name, LogFlags, LogMode | OPEN_FLAGS_APPEND, &hf), NO_ERROR);
  ULONG written = 0;
  ASSERT_EQ(DosWrite(hf, "one\n", 4, &written), NO_ERROR);
  // A plain open takes no part in the deny-write lock, so a second writer can get at the file
  // despite LogMode.
  const int other = open(name.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(write(other, "other\n", 6), 6);
  // From its own position, 4, this write would have overwritten the start of "other\n".
  ASSERT_EQ(DosWrite(hf, "two\n", 4, &written), NO_ERROR);
  EXPECT_EQ(dir.Read("tav.log"), "one\nother\ntwo\n");
  // The handle's position is 14 by now. Without O_APPEND the next write would start there and
  // leave 14 zero bytes in front of "three\n".
  ASSERT_EQ(ftruncate(other, 0), 0);
  close(other);
  ASSERT_EQ(DosWrite(hf, "three\n", 6, &written), NO_ERROR);
  EXPECT_EQ(dir.Read("tav.log"), "three\n");
  DosClose(hf);
}

// The regular file is answered from the flag stored at its open, the device and the FIFO by fstat.
// The FIFO opens without a writer because the open does not block.
TEST(Files, HandleTypesTellFilesDevicesAndPipes) {
  ScratchDir dir;
  dir.Write("plain", "x");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    ULONG type;
  } cases[] = {{dir.File("plain"), HANDTYPE_FILE}, {"/dev/null", HANDTYPE_DEVICE}, {dir.File("fifo"), HANDTYPE_PIPE}};
  for (const auto& c : cases) {
    HFILE hf = 0;
    ASSERT_EQ(Open(c.name, PresenceFlags, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &hf), NO_ERROR) << c.name;
    // Both values start at 99, so the checks prove that the call filled them.
    ULONG type = 99;
    ULONG attribute = 99;
    EXPECT_EQ(DosQueryHType(hf, &type, &attribute), NO_ERROR) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(attribute, 0u) << c.name;
    DosClose(hf);
    EXPECT_EQ(DosQueryHType(hf, &type, &attribute), ERROR_INVALID_HANDLE) << c.name;
  }
}

// Whether a blocked lock request for the file waits in the kernel now.
bool LockRequestWaits(const std::string& name) {
  struct stat status {};
  if (stat(name.c_str(), &status) != 0) return false;
  std::ifstream locks("/proc/locks");
  // The colon and the space bound the number: inode 12 is found as ":12 " and matches neither
  // ":112 " nor ":123 ".
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    // In /proc/locks the arrow marks a request that is blocked behind a held lock, and OFDLCK a
    // lock owned by an open file description.
    if (line.find("-> OFDLCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// Reaches far beyond the end of the files it is used on, which hold 0 and 3 bytes; a byte-range
// lock does not need data under it.
constexpr FILELOCK WholeRange{0, 0x7FFFFFFF};

// The second argument of DosSetFileLocks is the range to unlock, the third the range to lock; null
// leaves that half out.
TEST(Files, ALockHeldElsewhereRefusesAtOnceOrIsWaitedFor) {
  ScratchDir dir;
  dir.Write("events.las", "");
  const std::string name = dir.File("events.las");
  // The handle is left open so that the lock lasts until the child is released. -1 tells a failed
  // open from a failed lock.
  TestChild holder([&] {
    HFILE hf = 0;
    if (Open(name, PresenceFlags, SharedMode, &hf) != NO_ERROR) return -1;
    return static_cast<int>(DosSetFileLocks(hf, nullptr, &WholeRange, SEM_INDEFINITE_WAIT, 0));
  });
  ASSERT_EQ(holder.Ready(), 0);

  HFILE hf = 0;
  ASSERT_EQ(Open(name, PresenceFlags, SharedMode, &hf), NO_ERROR);
  EXPECT_EQ(DosSetFileLocks(hf, nullptr, &WholeRange, SEM_IMMEDIATE_RETURN, 0), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(DosSetFileLocks(hf, nullptr, &WholeRange, SEM_IMMEDIATE_RETURN, LOCK_SHARED), ERROR_LOCK_VIOLATION);
  // Of the timeouts, the tests use only the immediate and the indefinite one; a limited wait such
  // as 1000 is refused as a parameter, not treated as either.
  EXPECT_EQ(DosSetFileLocks(hf, nullptr, &WholeRange, 1000, 0), ERROR_INVALID_PARAMETER);

  std::promise<APIRET> result;
  std::future<APIRET> locked = result.get_future();
  std::thread waiter([&] { result.set_value(DosSetFileLocks(hf, nullptr, &WholeRange, SEM_INDEFINITE_WAIT, 0)); });
  // Waits until the kernel shows the blocked request. Otherwise the next check could pass merely
  // because the thread had not reached the call yet.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return LockRequestWaits(name); }, 10000));
  EXPECT_NE(locked.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  holder.Release();
  ASSERT_EQ(locked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  waiter.join();
  EXPECT_EQ(locked.get(), NO_ERROR);

  // Another handle of this process is kept off as well, until the first is closed.
  HFILE second = 0;
  // The lock is owned by the first open file description, so a second handle in the same process
  // conflicts with it. Locks owned by the process would have let it through.
  ASSERT_EQ(Open(name, PresenceFlags, SharedMode, &second), NO_ERROR);
  EXPECT_EQ(DosSetFileLocks(second, nullptr, &WholeRange, SEM_IMMEDIATE_RETURN, 0), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(DosClose(hf), NO_ERROR);
  EXPECT_EQ(DosSetFileLocks(second, nullptr, &WholeRange, SEM_IMMEDIATE_RETURN, 0), NO_ERROR);
  EXPECT_EQ(DosSetFileLocks(second, &WholeRange, nullptr, SEM_IMMEDIATE_RETURN, 0), NO_ERROR);
  DosClose(second);
}

// Two shared locks may cover the same bytes, but neither holder can turn its own into an exclusive
// one while the other remains.
TEST(Files, SharedLocksOverlapAndDoNotStopReaders) {
  ScratchDir dir;
  dir.Write("data", "abc");
  const std::string name = dir.File("data");
  HFILE first = 0;
  HFILE second = 0;
  ASSERT_EQ(Open(name, PresenceFlags, SharedMode, &first), NO_ERROR);
  ASSERT_EQ(Open(name, PresenceFlags, SharedMode, &second), NO_ERROR);
  EXPECT_EQ(DosSetFileLocks(first, nullptr, &WholeRange, SEM_IMMEDIATE_RETURN, LOCK_SHARED), NO_ERROR);
  EXPECT_EQ(DosSetFileLocks(second, nullptr, &WholeRange, SEM_IMMEDIATE_RETURN, LOCK_SHARED), NO_ERROR);
  // Unlocks and locks in one call. The exclusive lock is refused because the first handle still
  // holds its shared one over the same range.
  EXPECT_EQ(DosSetFileLocks(second, &WholeRange, &WholeRange, SEM_IMMEDIATE_RETURN, 0), ERROR_LOCK_VIOLATION);
  // Reads through an ordinary open that asks for no lock, so the held locks do not affect it.
  EXPECT_EQ(dir.Read("data"), "abc");
  DosClose(first);
  DosClose(second);
}

// Closes its handle before returning, so the result is a snapshot of that moment and does not keep
// the file open.
FILEIDENTITY IdentityOf(const std::string& name) {
  FILEIDENTITY identity{};
  HFILE hf = 0;
  EXPECT_EQ(Open(name, PresenceFlags, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &hf), NO_ERROR);
  EXPECT_EQ(QueryFileIdentity(hf, &identity), NO_ERROR);
  DosClose(hf);
  return identity;
}

// Both files have the same size and device, so only the inode tells them apart. A later change of
// times leaves the inode alone and shows in the stamps.
TEST(Files, IdentitiesTellFilesAndTheirStatesApart) {
  ScratchDir dir;
  dir.Write("a", "12345");
  dir.Write("b", "12345");
  const FILEIDENTITY a = IdentityOf(dir.File("a"));
  const FILEIDENTITY b = IdentityOf(dir.File("b"));
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(a.device, b.device);
  EXPECT_NE(a.inode, b.inode);
  const timespec times[2] = {{1000000000, 0}, {1100000000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("a").c_str(), times, 0), 0);
  const FILEIDENTITY touched = IdentityOf(dir.File("a"));
  EXPECT_EQ(touched.inode, a.inode);
  EXPECT_TRUE(Same(touched.lastWrite, times[1]));
  // utimensat cannot set the change time; the kernel stamps it with the current time whenever the
  // times are changed.
  EXPECT_FALSE(Same(touched.lastChange, timespec{0, 0}));
  EXPECT_EQ(touched.links, 1u);
}

// The rename gives the name "a" to the other file, and the old one lives on only through the open
// descriptor. Its link count of 0 is how a holder can tell that its file no longer has a name.
TEST(Files, AnOpenFileWhoseNameWasTakenAwayHasNoLinks) {
  ScratchDir dir;
  dir.Write("a", "old");
  dir.Write("b", "new");
  HFILE hf = 0;
  ASSERT_EQ(Open(dir.File("a"), PresenceFlags, SharedMode, &hf), NO_ERROR);
  ASSERT_EQ(rename(dir.File("b").c_str(), dir.File("a").c_str()), 0);
  FILEIDENTITY identity{};
  EXPECT_EQ(QueryFileIdentity(hf, &identity), NO_ERROR);
  EXPECT_EQ(identity.links, 0u);
  DosClose(hf);
}

// A path reaches the file that has the name now: the same device and inode as an open
// handle on it until the name is taken away or given to another file.
TEST(Files, PathIdentityFollowsTheName) {
  ScratchDir dir;
  dir.Write("a", "old");
  dir.Write("b", "new");
  ASSERT_EQ(symlink(dir.File("a").c_str(), dir.File("link").c_str()), 0);
  // Hides the open() function for the rest of this test.
  const FILEIDENTITY open = IdentityOf(dir.File("a"));
  FILEIDENTITY named{};
  ASSERT_EQ(QueryPathIdentity(dir.File("a").c_str(), &named), NO_ERROR);
  EXPECT_EQ(named.inode, open.inode);
  EXPECT_EQ(named.device, open.device);
  EXPECT_EQ(named.size, 3u);
  // QueryPathIdentity uses stat, so a link yields the identity of its target.
  ASSERT_EQ(QueryPathIdentity(dir.File("link").c_str(), &named), NO_ERROR);
  EXPECT_EQ(named.inode, open.inode);
  ASSERT_EQ(rename(dir.File("a").c_str(), dir.File("moved").c_str()), 0);
  EXPECT_EQ(QueryPathIdentity(dir.File("a").c_str(), &named), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(QueryPathIdentity(dir.File("none/a").c_str(), &named), ERROR_PATH_NOT_FOUND);
  ASSERT_EQ(rename(dir.File("b").c_str(), dir.File("a").c_str()), 0);
  ASSERT_EQ(QueryPathIdentity(dir.File("a").c_str(), &named), NO_ERROR);
  // The first file still exists as "moved", so its inode number cannot have been given to another
  // file and the two must differ.
  EXPECT_NE(named.inode, open.inode);
  EXPECT_EQ(QueryPathIdentity(nullptr, &named), ERROR_INVALID_PARAMETER);
}

// A FIFO whose reader reads nothing: a handle whose writes never wait fails once the FIFO
// is full, each record whole or not at all; a FIFO opened without the flag would wait.
TEST(Files, WritesThatNeverWaitFailOnAFullFifo) {
  ScratchDir dir;
  const std::string fifo = dir.File("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader must come first, since a write-only open that does not block fails on a FIFO
  // without one. It is non-blocking itself, as there is no writer yet to wait for.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  HFILE hf = 0;
  // OPEN_FLAGS_NEVER_WAIT makes DosOpen keep O_NONBLOCK on the descriptor instead of clearing it
  // after the open.
  ASSERT_EQ(Open(fifo, LogFlags, LogMode | OPEN_FLAGS_APPEND | OPEN_FLAGS_NEVER_WAIT, &hf), NO_ERROR);
  // 100 bytes lie well below PIPE_BUF, up to which a pipe write is atomic: the kernel takes the
  // whole record or answers EAGAIN, which becomes ERROR_PIPE_BUSY.
  const std::string record(100, 'x');
  APIRET rc = NO_ERROR;
  // Counts accepted records. The bound of 100000, or 10,000,000 bytes, only makes the loop end
  // should the FIFO never report itself full.
  int written = 0;
  while (written < 100000 && (rc = WriteWhole(hf, record.data(), static_cast<ULONG>(record.size()))) == NO_ERROR) ++written;
  EXPECT_EQ(rc, ERROR_PIPE_BUSY);
  EXPECT_LT(written, 100000);
  ULONG actual = 0;
  EXPECT_EQ(DosWrite(hf, record.data(), static_cast<ULONG>(record.size()), &actual), ERROR_PIPE_BUSY);
  // Closed before the FIFO is drained, so that the read loop ends with 0 once the data is used up.
  DosClose(hf);
  std::string received;
  char buffer[65536];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  // A remainder would mean that a refused record had left part of itself in the FIFO.
  EXPECT_EQ(received.size() % record.size(), 0u);
  EXPECT_GE(received.size(), static_cast<std::size_t>(written) * record.size());
}

// A record that the file size limit cuts short leaves nothing of itself; one that fits is
// written. Without a limit any more the file takes the next record after the last whole
// one. Run in a child, whose limit the test sets; SIGXFSZ is ignored there as in the daemon.
TEST(Files, ARecordCutShortIsTakenBack) {
  // The child returns a different number for nearly every step, so a value other than 0 from Ready
  // points to the step that failed.
  ScratchDir dir;
  const std::string name = dir.File("tav.log");
  TestChild child([&] {
    // Without this the signal sent at the limit would end the child before write could return its
    // error.
    signal(SIGXFSZ, SIG_IGN);
    HFILE hf = 0;
    if (Open(name, LogFlags, LogMode | OPEN_FLAGS_APPEND, &hf) != NO_ERROR) return 2;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    // Only the soft limit is lowered; the hard one stays, which is why the child may raise it
    // again below.
    limit.rlim_cur = 10;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    if (WriteWhole(hf, "1234\n", 5) != NO_ERROR) return 4;
    // The file holds 5 bytes, so 5 of these 7 fit under the limit of 10 before the write fails.
    // TakeBack finds the end at 10, equal to the file size, and truncates to 10 - 5 = 5.
    if (WriteWhole(hf, "123456\n", 7) != ERROR_DISK_FULL) return 5;
    // Proves the cut: from 5 these 4 bytes reach 9 and fit, whereas after a leftover piece the
    // file would already be at 10.
    if (WriteWhole(hf, "123\n", 4) != NO_ERROR) return 6;
    limit.rlim_cur = unlimited;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    if (WriteWhole(hf, "123456\n", 7) != NO_ERROR) return 7;
    DosClose(hf);
    return 0;
  });
  EXPECT_EQ(child.Ready(), 0);
  child.Release();
  // The three whole records, 5 + 4 + 7 = 16 bytes, follow one another without a gap or a trace of
  // the refused one.
  EXPECT_EQ(dir.Read("tav.log"), "1234\n123\n123456\n");
}

}  // namespace
