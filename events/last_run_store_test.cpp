// The last-run store's behaviour, once for each store: the daemon's file and tavcheck's
// copy in memory answer alike for sound, damaged and unusable files. The file's store
// leaves the bytes it wrote; the copy leaves the file as it found it (or missing). Both
// read only the bytes their records need, however large the file is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "events/last_run_copy_store.h"
#include "events/last_run_file_store.h"
#include "events/last_run_test_support.h"
#include "events/trigger_test_support.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Int32Bytes;
using testing_support::Record;

// The daemon's store: the file gets what the operations write.
struct TOnFile {
  using TStore = TLastRunFileStore;
  static constexpr bool Writes = true;
};
// tavcheck's store: the file keeps its bytes.
struct TInMemory {
  using TStore = TLastRunCopyStore;
  static constexpr bool Writes = false;
};

template <typename Backend>
class LastRunStoreTest : public trigger_test::TSettingsFixture {
 protected:
  std::string Path() const { return Dir.File("events.las"); }
  // The file as it stands before the operations; a fresh store is taken for it.
  void Store(const std::string& bytes) {
    Dir.Write("events.las", bytes);
    Before = bytes;
    Existed = true;
    Fresh();
  }
  void Fresh() { Records = std::make_unique<typename Backend::TStore>(Path()); }
  TLastRunStore& Runs() {
    if (!Records) Fresh();
    return *Records;
  }
  // What the file holds now: what the operations wrote when the store writes, else what it
  // held before they came.
  void ExpectFile(const std::string& written) const {
    if (Backend::Writes || Existed) {
      EXPECT_EQ(Dir.Read("events.las"), Backend::Writes ? written : Before);
    } else {
      EXPECT_FALSE(std::filesystem::exists(Path()));
    }
  }

  testing_support::ScratchDir Dir;
  std::unique_ptr<TLastRunStore> Records;
  std::string Before;
  bool Existed = false;
};

using TBackends = testing::Types<TOnFile, TInMemory>;

class TBackendNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::Writes ? "OnFile" : "InMemory";
  }
};

TYPED_TEST_SUITE(LastRunStoreTest, TBackends, TBackendNames);

TYPED_TEST(LastRunStoreTest, OneRecordIsSixteenBytes) {
  this->Runs().SaveLastRun("nightly", 1000000);
  this->ExpectFile(std::string("\x01\x00\x00\x00\x07NIGHTLY\x40\x42\x0F\x00", 16));
  EXPECT_EQ(this->Runs().GetLastRun("NIGHTLY"), 1000000);
  EXPECT_EQ(this->Runs().GetLastRun("Nightly"), 1000000);
}

TYPED_TEST(LastRunStoreTest, MissingFileIsCreatedEmptyByALookup) {
  EXPECT_EQ(this->Runs().GetLastRun("NIGHTLY"), -1);
  this->ExpectFile(std::string(4, '\0'));
}

TYPED_TEST(LastRunStoreTest, UpdateInPlaceKeepsTheLength) {
  this->Store(Int32Bytes(2) + Record("A", 10) + Record("NIGHTLY", 20));
  this->Runs().SaveLastRun("NIGHTLY", -5);
  this->Runs().SaveLastRun("A", 0x12345678);
  this->ExpectFile(Int32Bytes(2) + Record("A", 0x12345678) + Record("NIGHTLY", -5));
  EXPECT_EQ(this->Runs().GetLastRun("A"), 0x12345678);
  EXPECT_EQ(this->Runs().GetLastRun("NIGHTLY"), -5);
}

TYPED_TEST(LastRunStoreTest, NewNamesAreAppendedAndCounted) {
  this->Runs().SaveLastRun("FIRST", 1);
  this->Runs().SaveLastRun("SECOND", 2);
  EXPECT_EQ(this->Runs().GetLastRun("THIRD"), -1);
  EXPECT_EQ(this->Runs().GetLastRun("SECOND"), 2);
  this->ExpectFile(Int32Bytes(2) + Record("FIRST", 1) + Record("SECOND", 2));
}

TYPED_TEST(LastRunStoreTest, FirstOfTwoRecordsOfOneNameIsReadAndUpdated) {
  this->Store(Int32Bytes(2) + Record("TWICE", 1) + Record("TWICE", 2));
  EXPECT_EQ(this->Runs().GetLastRun("TWICE"), 1);
  this->Runs().SaveLastRun("TWICE", 3);
  EXPECT_EQ(this->Runs().GetLastRun("TWICE"), 3);
  this->ExpectFile(Int32Bytes(2) + Record("TWICE", 3) + Record("TWICE", 2));
}

TYPED_TEST(LastRunStoreTest, CyrillicNameBytesAreStoredAsWritten) {
  // Code page 866: lower-case en, o, che; upper-casing touches a-z only.
  const std::string name = "night\xAD\xAE\xE7";
  this->Runs().SaveLastRun(name, 77);
  this->ExpectFile(Int32Bytes(1) + Record("NIGHT\xAD\xAE\xE7", 77));
  EXPECT_EQ(this->Runs().GetLastRun(name), 77);
  EXPECT_EQ(this->Runs().GetLastRun("NIGHT\x8D\x8E\x97"), -1);  // the upper-case Cyrillic letters are other bytes
}

TYPED_TEST(LastRunStoreTest, FileOfOneToThreeBytesIsUnusableAndLeftAlone) {
  for (const std::size_t size : {1u, 2u, 3u}) {
    const std::string damaged = std::string("\x01\x00\x00", size);
    this->Store(damaged);
    EXPECT_EQ(this->Runs().GetLastRun("NIGHTLY"), -1) << size;
    this->Runs().SaveLastRun("NIGHTLY", 5);
    EXPECT_EQ(this->Runs().GetLastRun("NIGHTLY"), -1) << size;
    this->ExpectFile(damaged);
  }
}

// What a process stopped right after creating the file leaves behind.
TYPED_TEST(LastRunStoreTest, EmptyFileIsTakenAsMissing) {
  this->Store("");
  EXPECT_EQ(this->Runs().GetLastRun("NIGHTLY"), -1);
  this->ExpectFile(Int32Bytes(0));
  this->Store("");
  this->Runs().SaveLastRun("NIGHTLY", 5);
  EXPECT_EQ(this->Runs().GetLastRun("NIGHTLY"), 5);
  this->ExpectFile(Int32Bytes(1) + Record("NIGHTLY", 5));
}

TYPED_TEST(LastRunStoreTest, TruncatedFileFindsOnlyTheRecordsBeforeTheDamage) {
  // The count promises three records; the second is cut inside its name.
  const std::string damaged = Int32Bytes(3) + Record("EARLY", 10) + "\x04LA";
  this->Store(damaged);
  EXPECT_EQ(this->Runs().GetLastRun("EARLY"), 10);
  EXPECT_EQ(this->Runs().GetLastRun("LATE"), -1);
  this->Runs().SaveLastRun("OTHER", 5);  // the read past the end blocks the append
  EXPECT_EQ(this->Runs().GetLastRun("OTHER"), -1);
  this->ExpectFile(damaged);
  this->Runs().SaveLastRun("EARLY", 11);
  EXPECT_EQ(this->Runs().GetLastRun("EARLY"), 11);
  this->ExpectFile(Int32Bytes(3) + Record("EARLY", 11) + "\x04LA");
}

TYPED_TEST(LastRunStoreTest, ValueCutOffByTheEndReadsAsZeroAndIsWrittenWhole) {
  // The read of the four bytes fails as a whole: the two that are there do not count.
  this->Store(Int32Bytes(1) + "\x01" "A" + std::string("\x07\x00", 2));
  EXPECT_EQ(this->Runs().GetLastRun("A"), 0);
  this->Runs().SaveLastRun("A", 9);
  EXPECT_EQ(this->Runs().GetLastRun("A"), 9);
  this->ExpectFile(Int32Bytes(1) + Record("A", 9));
}

TYPED_TEST(LastRunStoreTest, CountDamagedDownwardsHidesTheLaterRecords) {
  this->Store(Int32Bytes(1) + Record("A", 1) + Record("B", 2));
  EXPECT_EQ(this->Runs().GetLastRun("B"), -1);
  this->Runs().SaveLastRun("B", 3);
  EXPECT_EQ(this->Runs().GetLastRun("B"), 3);
  this->ExpectFile(Int32Bytes(2) + Record("A", 1) + Record("B", 3));
}

// A process stopped between writing a record and counting it leaves the record beyond
// Count; the next new record goes over it, so no name is ever counted twice.
TYPED_TEST(LastRunStoreTest, RecordBeyondCountIsWrittenOver) {
  const std::string leftover = Record("LEFTOVER", 7);
  this->Store(Int32Bytes(1) + Record("A", 1) + leftover);
  EXPECT_EQ(this->Runs().GetLastRun("LEFTOVER"), -1);
  this->Runs().SaveLastRun("B", 2);
  this->Runs().SaveLastRun("C", 3);
  this->Runs().SaveLastRun("LEFTOVER", 8);
  this->ExpectFile(Int32Bytes(4) + Record("A", 1) + Record("B", 2) + Record("C", 3) + Record("LEFTOVER", 8));
  EXPECT_EQ(this->Runs().GetLastRun("B"), 2);
  EXPECT_EQ(this->Runs().GetLastRun("LEFTOVER"), 8);
}

TYPED_TEST(LastRunStoreTest, FileThatCannotBeCreatedAnswersMinusOneSilently) {
  typename TypeParam::TStore store(this->Dir.File("missing/events.las"));
  trigger_test::TCapturedOutput output;
  store.SaveLastRun("NIGHTLY", 5);
  EXPECT_EQ(store.GetLastRun("NIGHTLY"), -1);
  EXPECT_EQ(output.Text(), "");
  EXPECT_FALSE(std::filesystem::exists(this->Dir.File("missing")));
}

TYPED_TEST(LastRunStoreTest, OperationsOfManyThreadsDoNotInterleave) {
  constexpr int kThreads = 8;
  constexpr int kNamesEach = 25;
  TLastRunStore& runs = this->Runs();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &runs] {
      for (int i = 0; i < kNamesEach; ++i) runs.SaveLastRun("T" + std::to_string(t) + "N" + std::to_string(i), t * 100 + i);
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kNamesEach; ++i)
      EXPECT_EQ(runs.GetLastRun("T" + std::to_string(t) + "N" + std::to_string(i)), t * 100 + i);
  if (TypeParam::Writes) {
    EXPECT_EQ(this->Dir.Read("events.las").substr(0, 4), Int32Bytes(kThreads * kNamesEach));
  } else {
    EXPECT_FALSE(std::filesystem::exists(this->Path()));
  }
}

// Two records, then zeros up to 1 GiB (as a damaged or hostile file may be): what the
// store reads does not grow with the file, and a new record follows the counted ones.
TYPED_TEST(LastRunStoreTest, RecordsOfAHugeFileCostOnlyTheirOwnBytes) {
  constexpr std::uintmax_t kHuge = std::uintmax_t{1} << 30;
  this->Store(Int32Bytes(2) + Record("A", 1) + Record("B", 2));
  std::filesystem::resize_file(this->Path(), kHuge);
  const std::uint64_t before = testing_support::BytesReadSoFar();
  EXPECT_EQ(this->Runs().GetLastRun("B"), 2);
  ASSERT_LT(testing_support::BytesReadSoFar() - before, 1u << 20);
  for (int round = 0; round < 100; ++round) {
    EXPECT_EQ(this->Runs().GetLastRun("A"), 1);
    this->Runs().SaveLastRun("B", round);
    EXPECT_EQ(this->Runs().GetLastRun("B"), round);
  }
  this->Runs().SaveLastRun("C", 3);
  EXPECT_EQ(this->Runs().GetLastRun("C"), 3);
  EXPECT_LT(testing_support::BytesReadSoFar() - before, 1u << 20);
  EXPECT_EQ(std::filesystem::file_size(this->Path()), kHuge);
  std::ifstream file(this->Path(), std::ios::binary);
  std::string head(4 + 3 * 6, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, TypeParam::Writes ? Int32Bytes(3) + Record("A", 1) + Record("B", 99) + Record("C", 3)
                                    : Int32Bytes(2) + Record("A", 1) + Record("B", 2) + std::string(6, '\0'));
}

// A pass of the time watcher asks every time event for its record once: the bytes read
// grow with the number of events, not with its square.
TYPED_TEST(LastRunStoreTest, PassOverManyEventsReadsEachRecordOnce) {
  constexpr int kEvents = 2000;
  const auto name = [](int i) { return "TIME_EVENT_" + std::to_string(i); };
  TLastRunStore& runs = this->Runs();
  const std::uint64_t before = testing_support::BytesReadSoFar();
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(runs.GetLastRun(name(i)), -1);
    runs.SaveLastRun(name(i), i);
  }
  for (int pass = 0; pass < 3; ++pass) {
    const TLastRunPass keepOpen(runs);
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(runs.GetLastRun(name(i)), i);
  }
  const std::uint64_t perEvent = (testing_support::BytesReadSoFar() - before) / kEvents;
  EXPECT_LT(perEvent, 400u);
  if (TypeParam::Writes) {
    EXPECT_EQ(this->Dir.Read("events.las").substr(0, 4), Int32Bytes(kEvents));
  } else {
    EXPECT_FALSE(std::filesystem::exists(this->Path()));
  }
}

}  // namespace
