#pragma once
// For the tests of tavcheck: a time zone for one test, and a check run on a file of a
// scratch directory with the settings and the reader's line counter put back afterwards,
// and the daemon's own store of the last-run file there, to write records before a check.

#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "events/last_run_file_store.h"
#include "platform/os2.h"
#include "status/check.h"
#include "status/local_time.h"
#include "tests/support/test_support.h"

namespace tavcheck_testing {

// Sets TZ for the life of the object.
class TTimeZone : public testing_support::ScopedVariable {
 public:
  explicit TTimeZone(const char* zone) : ScopedVariable("TZ", zone) {}
};

// An events file and a last-run file in a scratch directory, checked as tavcheck does.
class TCheckFixture : public ::testing::Test {
 protected:
  void TearDown() override { ResetSettings(); }
  // Writes a record as the daemon does.
  void SaveLastRun(std::string_view name, std::int32_t minutes) {
    TLastRunFileStore(Dir.File("events.las")).SaveLastRun(name, minutes);
  }

  TCheckReport Check(const std::string& events, const char* at = "2024-01-10 09:00", std::size_t next = 5) {
    Dir.Write("events.tav", events);
    TCheckOptions options;
    options.EventsFile = Dir.File("events.tav");
    options.LastRunFile = Dir.File("events.las");
    options.At = ParseDateTime(at);
    options.Next = next;
    std::string error;
    std::optional<TCheckReport> report = RunCheck(options, &error);
    EXPECT_TRUE(report) << error;
    return report ? std::move(*report) : TCheckReport{};
  }

  testing_support::ScratchDir Dir;
};

}  // namespace tavcheck_testing
