// The last-run file as the daemon's store, where it differs from the copy in memory: what
// another program does to the file between operations and during a pass, the file kept
// open but unlocked during a pass, and several processes on one file. What both stores do
// alike is tested once for both (last_run_store_test.cpp).

#include "events/last_run_file_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "events/last_run_test_support.h"
#include "events/trigger_test_support.h"
#include "platform/os2.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Int32Bytes;
using testing_support::Record;

class LastRunTest : public trigger_test::TSettingsFixture {
 protected:
  LastRunTest() { SaveEvents = Dir.File("events.las"); }
  std::string Bytes() const { return Dir.Read("events.las"); }
  void Store(const std::string& bytes) const { Dir.Write("events.las", bytes); }
  std::int32_t GetLastRun(std::string_view name) { return LastRuns.GetLastRun(name); }
  void SaveLastRun(std::string_view name, std::int32_t minutes) { LastRuns.SaveLastRun(name, minutes); }

  testing_support::ScratchDir Dir;
  TLastRunFileStore LastRuns{Dir.File("events.las")};
};

// Another program rewrote the file with the same size and Count: what was learnt of the
// old file does not hide the new one's records.
TEST_F(LastRunTest, FileRewrittenByAnotherProgramIsReadAgain) {
  Store(Int32Bytes(1) + Record("A", 1));
  EXPECT_EQ(GetLastRun("A"), 1);
  EXPECT_EQ(GetLastRun("B"), -1);
  Store(Int32Bytes(1) + Record("B", 2));
  EXPECT_EQ(GetLastRun("B"), 2);
  EXPECT_EQ(GetLastRun("A"), -1);
}

// During a pass the file stays open between operations; an operation still reaches the
// file that has the name now, however another program changed it.
struct ChangeCase {
  const char* name;
  void (*change)(const std::string& file, const std::string& bytes);
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class LastRunPassTest : public LastRunTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(LastRunPassTest, EveryOperationReachesTheFileOfTheNameNow) {
  Store(Int32Bytes(1) + Record("A", 1));
  const TLastRunPass pass(LastRuns);
  EXPECT_EQ(GetLastRun("A"), 1);
  GetParam().change(SaveEvents, Int32Bytes(2) + Record("B", 2) + Record("A", 3));
  EXPECT_EQ(GetLastRun("A"), 3);
  SaveLastRun("C", 4);
  EXPECT_EQ(Bytes(), Int32Bytes(3) + Record("B", 2) + Record("A", 3) + Record("C", 4));
}

void WriteFile(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LastRunPassTest,
    testing::Values(ChangeCase{"rewritten", WriteFile},
                    ChangeCase{"replaced", [](const std::string& file, const std::string& bytes) {
                                 WriteFile(file + ".new", bytes);
                                 std::filesystem::rename(file + ".new", file);
                               }},
                    ChangeCase{"deleted and written anew", [](const std::string& file, const std::string& bytes) {
                                 std::filesystem::remove(file);
                                 WriteFile(file, bytes);
                               }},
                    ChangeCase{"renamed away and written anew", [](const std::string& file, const std::string& bytes) {
                                 std::filesystem::rename(file, file + ".moved");
                                 WriteFile(file, bytes);
                               }}),
    [](const testing::TestParamInfo<ChangeCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) c = c == ' ' ? '_' : c;
      return name;
    });

// A file renamed away during a pass gets nothing more: the next operation starts a new
// file under the name, as it would with no file there at all.
TEST_F(LastRunTest, FileRenamedAwayDuringAPassIsLeftAsItWas) {
  Store(Int32Bytes(1) + Record("A", 1));
  const TLastRunPass pass(LastRuns);
  EXPECT_EQ(GetLastRun("A"), 1);
  std::filesystem::rename(SaveEvents, Dir.File("moved.las"));
  SaveLastRun("A", 2);
  EXPECT_EQ(GetLastRun("B"), -1);
  SaveLastRun("B", 3);
  EXPECT_EQ(Bytes(), Int32Bytes(2) + Record("A", 2) + Record("B", 3));
  EXPECT_EQ(Dir.Read("moved.las"), Int32Bytes(1) + Record("A", 1));
}

// Whether this process has a descriptor open on the file.
bool HeldOpen(const std::string& file) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::equivalent(std::filesystem::read_symlink(entry.path(), error), file, error)) return true;
  }
  return false;
}

// Between two operations of a pass nobody waits for the file's lock, and once the pass has
// ended the file is closed.
TEST_F(LastRunTest, PassKeepsTheFileOpenButNotLocked) {
  Store(Int32Bytes(1) + Record("A", 1));
  {
    const TLastRunPass pass(LastRuns);
    EXPECT_EQ(GetLastRun("A"), 1);
    EXPECT_TRUE(HeldOpen(SaveEvents));
    os2::HFILE other = 0;
    os2::ULONG action = 0;
    ASSERT_EQ(os2::DosOpen(SaveEvents.c_str(), &other, &action, 0, os2::FILE_NORMAL, os2::OPEN_ACTION_OPEN_IF_EXISTS,
                           os2::OPEN_ACCESS_READWRITE | os2::OPEN_SHARE_DENYNONE, nullptr),
              os2::NO_ERROR);
    const os2::FILELOCK whole{0, 0x7FFFFFFF};
    EXPECT_EQ(os2::DosSetFileLocks(other, nullptr, &whole, os2::SEM_IMMEDIATE_RETURN, 0), os2::NO_ERROR);
    os2::DosClose(other);
    SaveLastRun("A", 2);
  }
  EXPECT_FALSE(HeldOpen(SaveEvents));
  EXPECT_EQ(GetLastRun("A"), 2);
  EXPECT_FALSE(HeldOpen(SaveEvents));
}

// Several processes on one file: each operation holds the file's lock, so no record is
// lost or counted twice.
TEST_F(LastRunTest, OperationsOfSeveralProcessesDoNotInterleave) {
  constexpr int kProcesses = 4;
  constexpr int kNamesEach = 150;
  const auto name = [](int p, int i) { return "P" + std::to_string(p) + "N" + std::to_string(i); };
  const auto saveAll = [&](int p) {
    for (int i = 0; i < kNamesEach; ++i) SaveLastRun(name(p, i), p * 1000 + i);
    return 0;
  };
  std::vector<pid_t> children;
  for (int p = 1; p < kProcesses; ++p) {
    const pid_t child = fork();
    if (child == 0) _exit(saveAll(p));
    ASSERT_GT(child, 0);
    children.push_back(child);
  }
  saveAll(0);
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kNamesEach; ++i) EXPECT_EQ(GetLastRun(name(p, i)), p * 1000 + i) << name(p, i);
  EXPECT_EQ(Bytes().substr(0, 4), Int32Bytes(kProcesses * kNamesEach));
}

}  // namespace
