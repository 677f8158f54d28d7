// One check with --status, then the history's latest runs and the log's end.

#include "tavweb/page_data.h"

#include "status/local_time.h"

namespace {

// Gathers the data of one page in a fixed order: the check runs first, because its report names
// the history file that the recent runs are read from; the log's end follows, and the time stamp
// is taken last. Two pads a number from 0 to 99, so 7 seconds become "07".
std::string Two(int value) { return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10); }

std::string NowText() {
  os2::DATETIME now{};
  os2::LocalDateTimeAt(os2::CurrentMoment(), &now);
  return DateTimeText(now) + ":" + Two(now.seconds);
}

}  // namespace

TPageData GatherPage(const TWebOptions& options, const std::string& filter) {
  TPageData data;
  TCheckOptions check;
  check.EventsFile = options.EventsFile;
  check.LastRunFile = options.LastRunFile;
  check.History = options.History;
  check.Status = true;
  std::string error;
  // Without --at the check cannot fail.
  if (std::optional<TCheckReport> report = RunCheck(check, &error)) data.Report = std::move(*report);
  data.Filter = filter;
  // The filter narrows only these runs; the check above does not get it.
  if (!data.Report.HistoryPath.empty()) data.Recent = ReadRecentRuns(data.Report.HistoryPath, kRecentRuns, filter);
  if (options.Log) {
    data.LogPath = *options.Log;
    data.Log = ReadLogTail(*options.Log);
  }
  data.GeneratedAt = NowText();
  return data;
}
