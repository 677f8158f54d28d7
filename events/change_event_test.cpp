// Change events: the stamp taken at construction is the first reference; a changed
// last-write time (or, watched with "!", last-access time) makes the event due once; a
// file that cannot be opened is reported and counts as a zero stamp.

#include "events/change_event.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "events/trigger_test_support.h"
#include "exec/command_list.h"
#include "tests/support/test_support.h"

namespace {

using trigger_test::Message;
using trigger_test::TCapturedOutput;

constexpr long kKeep = UTIME_OMIT;

class ChangeEventTest : public trigger_test::TSettingsFixture {
 protected:
  ChangeEventTest() { Dir.Write("log.txt", "start"); }
  std::unique_ptr<TChangeEvent> Make(const std::string& file, bool watchAccess) {
    return std::make_unique<TChangeEvent>("WATCH", 0, "", 0, trigger_test::NoCommands("WATCH"), file, watchAccess);
  }
  // Sets the access and modification times (seconds, nanoseconds; kKeep leaves one alone).
  void SetTimes(long accessSeconds, long accessNanos, long writeSeconds, long writeNanos) {
    const timespec times[2] = {{accessSeconds, accessNanos}, {writeSeconds, writeNanos}};
    ASSERT_EQ(utimensat(AT_FDCWD, Dir.File("log.txt").c_str(), times, 0), 0);
  }

  testing_support::ScratchDir Dir;
};

TEST_F(ChangeEventTest, ModificationTimeChangeIsDueOnce) {
  SetTimes(1000, 0, 1000, 0);
  const auto event = Make(Dir.File("log.txt"), false);
  EXPECT_FALSE(event->Check());
  SetTimes(1000, 0, 2000, 0);
  EXPECT_TRUE(event->Check());
  EXPECT_FALSE(event->Check());
  SetTimes(5000, 0, 0, kKeep);  // the access time alone is no change of this event
  EXPECT_FALSE(event->Check());
  SetTimes(5000, 0, 2000, 1);  // one nanosecond is a change where the file system keeps it
  EXPECT_TRUE(event->Check());
}

TEST_F(ChangeEventTest, WatchedWithBangTheAccessTimeCounts) {
  SetTimes(1000, 0, 1000, 0);
  const auto event = Make(Dir.File("log.txt"), true);
  EXPECT_FALSE(event->Check());
  SetTimes(0, kKeep, 3000, 0);  // a write alone is no change of this event
  EXPECT_FALSE(event->Check());
  SetTimes(4000, 0, 0, kKeep);
  EXPECT_TRUE(event->Check());
  EXPECT_FALSE(event->Check());
}

TEST_F(ChangeEventTest, MissingFileIsReportedAndDueOnceItAppears) {
  const std::string file = Dir.File("missing.txt");
  const std::string report = Message(str_ErrorOpeningFileInEvent, {file, "WATCH"});
  std::unique_ptr<TChangeEvent> event;
  {
    TCapturedOutput output;
    event = Make(file, false);
    EXPECT_TRUE(output.Contains(report));
  }
  {
    TCapturedOutput output;
    EXPECT_FALSE(event->Check());
    EXPECT_TRUE(output.Contains(report));
  }
  Dir.Write("missing.txt", "now");
  EXPECT_TRUE(event->Check());
  EXPECT_FALSE(event->Check());
  std::filesystem::remove(file);
  EXPECT_TRUE(event->Check());  // gone: the zero stamp differs from the last one
  EXPECT_FALSE(event->Check());
}

}  // namespace
