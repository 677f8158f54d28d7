// The metrics file: written when the metrics changed and not otherwise; a write that
// fails is said once however often it fails, and is tried again until it succeeds.

#include "core/metrics_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/reader_test_support.h"
#include "tests/support/test_support.h"

namespace {

using reader_testing::TCapturedLog;

std::size_t ErrorLines(const TCapturedLog& log) {
  std::size_t count = 0;
  for (const auto& line : log.Lines()) count += line.Severity == '!' ? 1 : 0;
  return count;
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(MetricsFile, RewritesOnlyAfterAChange) {
  testing_support::ScratchDir dir;
  TRunMetrics metrics(100);
  TMetricsFile file(dir.File("t.prom"), metrics);
  file.Flush();
  const ino_t first = InodeOf(dir.File("t.prom"));
  ASSERT_NE(first, 0u);
  file.Flush();
  EXPECT_EQ(InodeOf(dir.File("t.prom")), first) << "nothing changed, yet the file was replaced";
  metrics.SetWatchdogReports(1);
  file.Flush();
  EXPECT_NE(InodeOf(dir.File("t.prom")), first);
  EXPECT_NE(dir.Read("t.prom").find("\ntarvonel_watchdog_reports_total 1\n"), std::string::npos);
}

TEST(MetricsFile, SaysAFailedWriteOnceAndWritesWhenItCanAgain) {
  TCapturedLog log;
  testing_support::ScratchDir dir;
  const std::string folder = dir.File("collector");
  TRunMetrics metrics(100);
  TMetricsFile file(folder + "/t.prom", metrics);
  file.Flush();
  metrics.SetWatchdogReports(1);
  file.Flush();
  EXPECT_EQ(ErrorLines(log), 1u);

  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // Nothing changed since the failed write, and still the file comes now.
  file.Flush();
  EXPECT_NE(dir.Read("collector/t.prom").find("\ntarvonel_watchdog_reports_total 1\n"), std::string::npos);
  EXPECT_EQ(ErrorLines(log), 1u);
}

}  // namespace
