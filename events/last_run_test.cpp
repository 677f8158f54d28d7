// The last-run file byte for byte: the record layout, updates in place, appends with the
// count rewritten, and damaged or unusable files.

#include "events/last_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "events/trigger_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::string Int32Bytes(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
          static_cast<char>(bits >> 24)};
}

std::string Record(const std::string& name, std::int32_t minutes) {
  return static_cast<char>(name.size()) + name + Int32Bytes(minutes);
}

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

TEST_F(LastRunTest, ThreeByteFileIsUnusableAndLeftAlone) {
  const std::string damaged("\x01\x00\x00", 3);
  Store(damaged);
  EXPECT_EQ(GetLastRun("NIGHTLY"), -1);
  SaveLastRun("NIGHTLY", 5);
  EXPECT_EQ(Bytes(), damaged);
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

TEST_F(LastRunTest, CountDamagedDownwardsHidesTheLaterRecords) {
  Store(Int32Bytes(1) + Record("A", 1) + Record("B", 2));
  EXPECT_EQ(GetLastRun("B"), -1);
  SaveLastRun("B", 3);
  EXPECT_EQ(Bytes(), Int32Bytes(2) + Record("A", 1) + Record("B", 2) + Record("B", 3));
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

// Kept in memory, the store answers and changes as the file would, and the file keeps
// its bytes: a missing one is not created, an existing one not written.
class LastRunInMemoryTest : public LastRunTest {
 protected:
  LastRunInMemoryTest() { SetLastRunStorage(TLastRunStorage::Memory); }
  ~LastRunInMemoryTest() override { SetLastRunStorage(TLastRunStorage::File); }
};

TEST_F(LastRunInMemoryTest, AMissingFileIsAnEmptyStoreAndStaysMissing) {
  EXPECT_EQ(GetLastRun("NIGHTLY"), -1);
  SaveLastRun("nightly", 1000000);
  EXPECT_EQ(GetLastRun("NIGHTLY"), 1000000);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("events.las")));
}

TEST_F(LastRunInMemoryTest, AnExistingFileIsReadOnceAndNeverWritten) {
  const std::string stored = Int32Bytes(2) + Record("A", 10) + Record("B", 20);
  Store(stored);
  EXPECT_EQ(GetLastRun("B"), 20);
  SaveLastRun("B", 21);
  SaveLastRun("C", 30);
  Store(Int32Bytes(0));  // read once: what the file says later does not count
  EXPECT_EQ(GetLastRun("A"), 10);
  EXPECT_EQ(GetLastRun("B"), 21);
  EXPECT_EQ(GetLastRun("C"), 30);
  EXPECT_EQ(Bytes(), Int32Bytes(0));
  // A fresh copy is taken at the next switch.
  SetLastRunStorage(TLastRunStorage::Memory);
  EXPECT_EQ(GetLastRun("A"), -1);
}

TEST_F(LastRunInMemoryTest, AnUnusableFileStaysUnusable) {
  SaveEvents = Dir.File("none/events.las");
  SaveLastRun("A", 1);
  EXPECT_EQ(GetLastRun("A"), -1);
  SetLastRunStorage(TLastRunStorage::Memory);
  SaveEvents = Dir.File("short.las");
  Dir.Write("short.las", std::string("\x01\x00\x00", 3));  // shorter than its count
  SaveLastRun("A", 1);
  EXPECT_EQ(GetLastRun("A"), -1);
  EXPECT_EQ(Dir.Read("short.las"), std::string("\x01\x00\x00", 3));
}

}  // namespace
