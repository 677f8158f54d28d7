// The last-run file byte for byte: the record layout, updates in place, appends with the
// count rewritten, damaged or unusable files, what operations cost in bytes read, and
// several threads and processes on one file.

#include "events/last_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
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

  testing_support::ScratchDir Dir;
};

TEST_F(LastRunTest, OneRecordIsSixteenBytes) {
  SaveLastRun("nightly", 1000000);
  EXPECT_EQ(Bytes(), std::string("\x01\x00\x00\x00\x07NIGHTLY\x40\x42\x0F\x00", 16));
  EXPECT_EQ(GetLastRun("NIGHTLY"), 1000000);
  EXPECT_EQ(GetLastRun("Nightly"), 1000000);
}

TEST_F(LastRunTest, MissingFileIsCreatedEmptyByALookup) {
  EXPECT_EQ(GetLastRun("NIGHTLY"), -1);
  EXPECT_EQ(Bytes(), std::string(4, '\0'));
}

TEST_F(LastRunTest, UpdateInPlaceKeepsTheLength) {
  Store(Int32Bytes(2) + Record("A", 10) + Record("NIGHTLY", 20));
  SaveLastRun("NIGHTLY", -5);
  SaveLastRun("A", 0x12345678);
  EXPECT_EQ(Bytes(), Int32Bytes(2) + Record("A", 0x12345678) + Record("NIGHTLY", -5));
  EXPECT_EQ(GetLastRun("A"), 0x12345678);
  EXPECT_EQ(GetLastRun("NIGHTLY"), -5);
}

TEST_F(LastRunTest, NewNamesAreAppendedAndCounted) {
  SaveLastRun("FIRST", 1);
  SaveLastRun("SECOND", 2);
  EXPECT_EQ(GetLastRun("THIRD"), -1);
  EXPECT_EQ(Bytes(), Int32Bytes(2) + Record("FIRST", 1) + Record("SECOND", 2));
}

TEST_F(LastRunTest, FirstOfTwoRecordsOfOneNameIsReadAndUpdated) {
  Store(Int32Bytes(2) + Record("TWICE", 1) + Record("TWICE", 2));
  EXPECT_EQ(GetLastRun("TWICE"), 1);
  SaveLastRun("TWICE", 3);
  EXPECT_EQ(Bytes(), Int32Bytes(2) + Record("TWICE", 3) + Record("TWICE", 2));
}

TEST_F(LastRunTest, CyrillicNameBytesAreStoredAsWritten) {
  // Code page 866: lower-case en, o, che; upper-casing touches a-z only.
  const std::string name = "night\xAD\xAE\xE7";
  SaveLastRun(name, 77);
  EXPECT_EQ(Bytes(), Int32Bytes(1) + Record("NIGHT\xAD\xAE\xE7", 77));
  EXPECT_EQ(GetLastRun(name), 77);
  EXPECT_EQ(GetLastRun("NIGHT\x8D\x8E\x97"), -1);  // the upper-case Cyrillic letters are other bytes
}

TEST_F(LastRunTest, FileOfOneToThreeBytesIsUnusableAndLeftAlone) {
  for (const std::size_t size : {1u, 2u, 3u}) {
    const std::string damaged = std::string("\x01\x00\x00", size);
    Store(damaged);
    EXPECT_EQ(GetLastRun("NIGHTLY"), -1) << size;
    SaveLastRun("NIGHTLY", 5);
    EXPECT_EQ(Bytes(), damaged) << size;
  }
}

// What a process stopped right after creating the file leaves behind.
TEST_F(LastRunTest, EmptyFileIsTakenAsMissing) {
  Store("");
  EXPECT_EQ(GetLastRun("NIGHTLY"), -1);
  EXPECT_EQ(Bytes(), Int32Bytes(0));
  Store("");
  SaveLastRun("NIGHTLY", 5);
  EXPECT_EQ(Bytes(), Int32Bytes(1) + Record("NIGHTLY", 5));
}

TEST_F(LastRunTest, TruncatedFileFindsOnlyTheRecordsBeforeTheDamage) {
  // The count promises three records; the second is cut inside its name.
  const std::string damaged = Int32Bytes(3) + Record("EARLY", 10) + "\x04LA";
  Store(damaged);
  EXPECT_EQ(GetLastRun("EARLY"), 10);
  EXPECT_EQ(GetLastRun("LATE"), -1);
  SaveLastRun("OTHER", 5);  // the read past the end blocks the append
  EXPECT_EQ(Bytes(), damaged);
  SaveLastRun("EARLY", 11);
  EXPECT_EQ(Bytes(), Int32Bytes(3) + Record("EARLY", 11) + "\x04LA");
}

TEST_F(LastRunTest, ValueCutOffByTheEndReadsAsZeroAndIsWrittenWhole) {
  // The read of the four bytes fails as a whole: the two that are there do not count.
  Store(Int32Bytes(1) + "\x01" "A" + std::string("\x07\x00", 2));
  EXPECT_EQ(GetLastRun("A"), 0);
  SaveLastRun("A", 9);
  EXPECT_EQ(Bytes(), Int32Bytes(1) + Record("A", 9));
}

TEST_F(LastRunTest, CountDamagedDownwardsHidesTheLaterRecords) {
  Store(Int32Bytes(1) + Record("A", 1) + Record("B", 2));
  EXPECT_EQ(GetLastRun("B"), -1);
  SaveLastRun("B", 3);
  EXPECT_EQ(Bytes(), Int32Bytes(2) + Record("A", 1) + Record("B", 3));
}

// A process stopped between writing a record and counting it leaves the record beyond
// Count; the next new record goes over it, so no name is ever counted twice.
TEST_F(LastRunTest, RecordBeyondCountIsWrittenOver) {
  const std::string leftover = Record("LEFTOVER", 7);
  Store(Int32Bytes(1) + Record("A", 1) + leftover);
  SaveLastRun("B", 2);
  SaveLastRun("C", 3);
  SaveLastRun("LEFTOVER", 8);
  const std::string counted = Int32Bytes(4) + Record("A", 1) + Record("B", 2) + Record("C", 3) + Record("LEFTOVER", 8);
  EXPECT_EQ(Bytes(), counted);
  EXPECT_EQ(GetLastRun("B"), 2);
  EXPECT_EQ(GetLastRun("LEFTOVER"), 8);
}

TEST_F(LastRunTest, FileThatCannotBeCreatedAnswersMinusOneSilently) {
  SaveEvents = Dir.File("missing/events.las");
  trigger_test::TCapturedOutput output;
  SaveLastRun("NIGHTLY", 5);
  EXPECT_EQ(GetLastRun("NIGHTLY"), -1);
  EXPECT_EQ(output.Text(), "");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("missing")));
}

TEST_F(LastRunTest, OperationsOfManyThreadsDoNotInterleave) {
  constexpr int kThreads = 8;
  constexpr int kNamesEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kNamesEach; ++i) SaveLastRun("T" + std::to_string(t) + "N" + std::to_string(i), t * 100 + i);
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kNamesEach; ++i)
      EXPECT_EQ(GetLastRun("T" + std::to_string(t) + "N" + std::to_string(i)), t * 100 + i);
  EXPECT_EQ(Bytes().substr(0, 4), Int32Bytes(kThreads * kNamesEach));
}

// Two records, then zeros up to 1 GiB (as a damaged or hostile file may be): what the
// store reads does not grow with the file, and a new record follows the counted ones.
TEST_F(LastRunTest, RecordsOfAHugeFileCostOnlyTheirOwnBytes) {
  constexpr std::uintmax_t kHuge = std::uintmax_t{1} << 30;
  Store(Int32Bytes(2) + Record("A", 1) + Record("B", 2));
  std::filesystem::resize_file(SaveEvents, kHuge);
  const std::uint64_t before = testing_support::BytesReadSoFar();
  EXPECT_EQ(GetLastRun("B"), 2);
  ASSERT_LT(testing_support::BytesReadSoFar() - before, 1u << 20);
  for (int round = 0; round < 100; ++round) {
    EXPECT_EQ(GetLastRun("A"), 1);
    SaveLastRun("B", round);
    EXPECT_EQ(GetLastRun("B"), round);
  }
  SaveLastRun("C", 3);
  EXPECT_EQ(GetLastRun("C"), 3);
  EXPECT_LT(testing_support::BytesReadSoFar() - before, 1u << 20);
  EXPECT_EQ(std::filesystem::file_size(SaveEvents), kHuge);
  std::ifstream file(SaveEvents, std::ios::binary);
  std::string head(4 + 3 * 6, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, Int32Bytes(3) + Record("A", 1) + Record("B", 99) + Record("C", 3));
}

// A pass of the time watcher asks every time event for its record once: the bytes read
// grow with the number of events, not with its square.
TEST_F(LastRunTest, PassOverManyEventsReadsEachRecordOnce) {
  constexpr int kEvents = 2000;
  const auto name = [](int i) { return "TIME_EVENT_" + std::to_string(i); };
  const std::uint64_t before = testing_support::BytesReadSoFar();
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(GetLastRun(name(i)), -1);
    SaveLastRun(name(i), i);
  }
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(GetLastRun(name(i)), i);
  const std::uint64_t perEvent = (testing_support::BytesReadSoFar() - before) / kEvents;
  EXPECT_LT(perEvent, 400u);
  EXPECT_EQ(Bytes().substr(0, 4), Int32Bytes(kEvents));
}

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
  const TLastRunPass pass;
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
  const TLastRunPass pass;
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
    const TLastRunPass pass;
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
