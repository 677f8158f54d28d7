// The index of the last-run file's records, under a state that cannot tell two versions
// of the file apart (a rewrite within one tick of the file system's clock).

#include "events/last_run_index.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// Takes 5 bytes plus the name, so 6 for "A" and 7 for "BB"; the value stays zero because only
// positions are checked.
std::string Record(const std::string& name) { return static_cast<char>(name.size()) + name + std::string(4, '\0'); }

std::optional<std::uint64_t> ValueOf(TLastRunIndex& index, const std::string& path, const std::string& key) {
  TLastRunFile file(path);
  // The same state and count at every call make Follow keep what was learnt, so only the name
  // check in Lookup can notice a rewrite.
  const os2::FILEIDENTITY unchanged{};
  index.Follow(unchanged, 2);
  return index.Lookup(file, key).Value;
}

TEST(LastRunIndex, RecordThatNoLongerHoldsItsNameIsLearntAgain) {
  testing_support::ScratchDir dir;
  const std::string path = dir.File("events.las");
  const std::string count("\x02\x00\x00\x00", 4);
  dir.Write("events.las", count + Record("A") + Record("BB"));
  TLastRunIndex index;
  EXPECT_EQ(ValueOf(index, path, "A"), 4u + 2);
  EXPECT_EQ(ValueOf(index, path, "BB"), 4u + 6 + 3);
  dir.Write("events.las", count + Record("BB") + Record("A"));
  // The learnt position 6 leads back to byte 4, where the length is now 2 instead of 1; the index
  // restarts and walks past "BB" to 13.
  EXPECT_EQ(ValueOf(index, path, "A"), 4u + 7 + 2);
  EXPECT_EQ(ValueOf(index, path, "BB"), 4u + 3);
}

TEST(LastRunIndex, NewRecordGoesAfterTheLastCountedOne) {
  testing_support::ScratchDir dir;
  const std::string path = dir.File("events.las");
  dir.Write("events.las", std::string("\x02\x00\x00\x00", 4) + Record("A") + Record("BB") + Record("LEFTOVER"));
  TLastRunIndex index;
  TLastRunFile file(path);
  index.Follow(file.Identity(), 2);
  const TLastRunIndex::TLookup found = index.Lookup(file, "C");
  EXPECT_FALSE(found.Value);
  // The walk stops after two records, at 17, where the uncounted "LEFTOVER" begins.
  EXPECT_EQ(found.End, 4u + 6 + 7);
}

}  // namespace
