// The reload record: nothing in the namespace before the first reload, then the counts of
// reloads ended and failed as a reader sees them.

#include "os/reload_record.h"

#include <gtest/gtest.h>

namespace {

// Any failure to open counts as absent, not only a missing name.
bool Exists(const char* name) {
  TEventSem sem;
  return sem.Open(name) == os2::NO_ERROR;
}

TEST(ReloadRecord, IsMadeAtTheFirstReloadAndCountsEachEndAndEachFailure) {
  {
    const std::optional<TReloadCounts> none = ReadReloadCounts();
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->Ended, 0u);
    EXPECT_EQ(none->Failed, 0u);
  }
  TReloadRecord record;
  // Checked after both the read and the construction of the record, so neither may create the
  // semaphores.
  EXPECT_FALSE(Exists(kReloadsEndedName));
  EXPECT_FALSE(Exists(kReloadsFailedName));
  const struct {
    bool failed;
    // Running totals after the step, not per step: the third reload, the second to fail, expects 3
    // and 2.
    os2::ULONG ended, failures;
  } steps[] = {{false, 1, 0}, {true, 2, 1}, {true, 3, 2}, {false, 4, 2}};
  for (const auto& step : steps) {
    record.Ended(step.failed);
    const std::optional<TReloadCounts> counts = ReadReloadCounts();
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->Ended, step.ended);
    EXPECT_EQ(counts->Failed, step.failures);
  }
}

TEST(ReloadRecord, StartsBothCountsAgainAtTheLimitOfPosts) {
  TReloadRecord record;
  // Failed, so that the failed count is 1 and its return to 0 can be seen.
  record.Ended(true);
  TEventSem ended;
  ASSERT_EQ(ended.Open(kReloadsEndedName), os2::NO_ERROR);
  while (ended.Query() < 65535) ASSERT_EQ(ended.Post(), os2::ERROR_ALREADY_POSTED);
  // Ended stands at 65,535 and failed at 1; both restart from 0 and this successful reload is then
  // counted, giving 1 and 0.
  record.Ended(false);
  const std::optional<TReloadCounts> counts = ReadReloadCounts();
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ(counts->Ended, 1u);
  EXPECT_EQ(counts->Failed, 0u);
}

}  // namespace
