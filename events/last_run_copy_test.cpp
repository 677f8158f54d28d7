// The last-run store kept in memory, where it differs from the file's: the same plays give
// the same answers as on the file while the file keeps its bytes and its time; it tells
// what it found of the file; a file the user may only read is read; what the file says
// after a read does not count; a read waits for an operation of the daemon's to end. What
// both stores do alike is tested once for both (last_run_store_test.cpp).

#include "events/last_run_copy_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "events/last_run_file_store.h"
#include "events/last_run_test_support.h"
#include "events/trigger_test_support.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Int32Bytes;
using testing_support::Record;

enum class TKind { Bytes, Missing, NoFolder, Fifo };

struct TStartCase {
  const char* Label;
  TKind Kind;
  std::string Bytes;
};

const TStartCase kStarts[] = {
    {"missing", TKind::Missing, ""},
    {"in a missing folder", TKind::NoFolder, ""},
    {"a FIFO", TKind::Fifo, ""},
    {"empty", TKind::Bytes, ""},
    {"three bytes", TKind::Bytes, std::string("\x01\x00\x00", 3)},
    {"sound", TKind::Bytes, Int32Bytes(2) + Record("A", 10) + Record("B", 20)},
    {"one name twice", TKind::Bytes, Int32Bytes(2) + Record("TWICE", 1) + Record("TWICE", 2)},
    {"cut inside a name", TKind::Bytes, Int32Bytes(3) + Record("EARLY", 10) + "\x04LA"},
    {"cut inside a value", TKind::Bytes, Int32Bytes(1) + "\x01" "A" + std::string("\x07\x00", 2)},
    {"counted too few", TKind::Bytes, Int32Bytes(1) + Record("A", 1) + Record("B", 2)},
    {"a record beyond the count", TKind::Bytes, Int32Bytes(1) + Record("A", 1) + Record("LEFTOVER", 7)},
};

class LastRunCopyTest : public trigger_test::TSettingsFixture {
 protected:
  // Makes the start of the case under that name; the path of the last-run file.
  std::string Make(const TStartCase& start, const std::string& name) const {
    switch (start.Kind) {
      case TKind::Missing: return Dir.File(name);
      case TKind::NoFolder: return Dir.File(name + ".none/events.las");
      case TKind::Fifo: EXPECT_EQ(mkfifo(Dir.File(name).c_str(), 0600), 0); return Dir.File(name);
      case TKind::Bytes: Dir.Write(name, start.Bytes); return Dir.File(name);
    }
    return "";
  }

  testing_support::ScratchDir Dir;
};

// The same lookups and saves, with every answer noted.
std::vector<std::int32_t> Play(TLastRunStore& store) {
  const char* const names[] = {"A", "B", "EARLY", "LATE", "TWICE", "LEFTOVER", "NEW1", "NEW2"};
  std::vector<std::int32_t> answers;
  const auto lookAll = [&] {
    for (const char* name : names) answers.push_back(store.GetLastRun(name));
  };
  lookAll();
  store.SaveLastRun("B", 3);
  store.SaveLastRun("new1", 4);
  store.SaveLastRun("LEFTOVER", 8);
  store.SaveLastRun("TWICE", 5);
  store.SaveLastRun("A", 6);
  lookAll();
  store.SaveLastRun("NEW2", 7);
  store.SaveLastRun("EARLY", 9);
  lookAll();
  return answers;
}

struct TFileState {
  bool Exists = false;
  std::string Bytes;
  timespec Written{};
};

TFileState StateOf(const std::string& path) {
  TFileState state;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return state;
  state.Exists = true;
  state.Written = status.st_mtim;
  if (S_ISREG(status.st_mode)) {
    std::ifstream file(path, std::ios::binary);
    state.Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return state;
}

TEST_F(LastRunCopyTest, AnswersAsTheFileWouldAndLeavesItAsItWas) {
  for (const TStartCase& start : kStarts) {
    SCOPED_TRACE(start.Label);
    TLastRunFileStore file(Make(start, std::string("file-") + start.Label));
    const std::vector<std::int32_t> onFile = Play(file);

    const std::string copied = Make(start, std::string("copy-") + start.Label);
    const TFileState before = StateOf(copied);
    TLastRunCopyStore copy(copied);
    EXPECT_EQ(Play(copy), onFile);
    const TFileState after = StateOf(copied);
    EXPECT_EQ(after.Exists, before.Exists);
    EXPECT_EQ(after.Bytes, before.Bytes);
    EXPECT_EQ(after.Written.tv_sec, before.Written.tv_sec);
    EXPECT_EQ(after.Written.tv_nsec, before.Written.tv_nsec);
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("copy-in a missing folder.none")));
}

TEST_F(LastRunCopyTest, TellsWhatItFoundOfTheFile) {
  const struct {
    TKind Kind;
    TLastRunCopyState::TKind Found;
    os2::APIRET Error;
  } cases[] = {
      {TKind::Bytes, TLastRunCopyState::Read, os2::NO_ERROR},
      {TKind::Missing, TLastRunCopyState::Missing, os2::ERROR_FILE_NOT_FOUND},
      {TKind::NoFolder, TLastRunCopyState::Unusable, os2::ERROR_PATH_NOT_FOUND},
      {TKind::Fifo, TLastRunCopyState::Unusable, os2::ERROR_ACCESS_DENIED},
  };
  int n = 0;
  for (const auto& c : cases) {
    TLastRunCopyStore copy(Make({"", c.Kind, Int32Bytes(0)}, "found" + std::to_string(++n)));
    EXPECT_EQ(copy.Found().Kind, TLastRunCopyState::None) << n;
    copy.GetLastRun("A");
    EXPECT_EQ(copy.Found().Kind, c.Found) << n;
    EXPECT_EQ(copy.Found().Error, c.Error) << n;
  }
}

TEST_F(LastRunCopyTest, WhatTheFileSaysAfterAReadDoesNotCount) {
  Dir.Write("events.las", Int32Bytes(2) + Record("A", 10) + Record("B", 20));
  TLastRunCopyStore copy(Dir.File("events.las"));
  EXPECT_EQ(copy.GetLastRun("B"), 20);
  copy.SaveLastRun("B", 21);
  copy.SaveLastRun("C", 30);
  Dir.Write("events.las", Int32Bytes(0));
  EXPECT_EQ(copy.GetLastRun("A"), 10);
  EXPECT_EQ(copy.GetLastRun("B"), 21);
  EXPECT_EQ(copy.GetLastRun("C"), 30);
  EXPECT_EQ(Dir.Read("events.las"), Int32Bytes(0));
  // A fresh copy takes the file as it is now.
  TLastRunCopyStore fresh(Dir.File("events.las"));
  EXPECT_EQ(fresh.GetLastRun("A"), -1);
}

// Whether a shared lock on the file waits, as the kernel lists the locks.
bool ASharedLockWaits(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> OFDLCK") != std::string::npos && line.find(" READ ") != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// An operation of the daemon's holds its exclusive lock while it writes: the copy's read
// waits for it and then sees what it wrote.
TEST_F(LastRunCopyTest, AReadWaitsForAnOperationOfTheDaemonsToEnd) {
  const std::string path = Dir.File("events.las");
  Dir.Write("events.las", Int32Bytes(1) + Record("A", 10));
  const int daemon = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(daemon, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(daemon, F_OFD_SETLK, &lock), 0);
  TLastRunCopyStore copy(path);
  std::int32_t answer = 0;
  std::thread reader([&] { answer = copy.GetLastRun("A"); });
  const bool waited = testing_support::WaitUntil([&] { return ASharedLockWaits(path); }, 20000);
  const std::string value = Int32Bytes(11);
  EXPECT_EQ(pwrite(daemon, value.data(), value.size(), 6), 4);
  lock.l_type = F_UNLCK;
  EXPECT_EQ(fcntl(daemon, F_OFD_SETLK, &lock), 0);
  reader.join();
  close(daemon);
  EXPECT_TRUE(waited);
  EXPECT_EQ(answer, 11);
}

// Run by a user who may read the file but not write it (root is made nobody for it): the
// daemon's own opening fails there, the copy's does not.
TEST_F(LastRunCopyTest, AFileThatMayOnlyBeReadIsRead) {
  const std::string stored = Int32Bytes(1) + Record("A", 10);
  const std::string path = Dir.File("events.las");
  Dir.Write("events.las", stored);
  ASSERT_EQ(chmod(Dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
    TLastRunFileStore file(path);
    if (file.GetLastRun("A") != -1) _exit(11);
    TLastRunCopyStore copy(path);
    if (copy.GetLastRun("A") != 10) _exit(12);
    copy.SaveLastRun("A", 11);
    copy.SaveLastRun("B", 12);
    if (copy.GetLastRun("A") != 11 || copy.GetLastRun("B") != 12) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Dir.Read("events.las"), stored);
}

}  // namespace
