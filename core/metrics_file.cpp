// Writing the metrics file from the main loop.

#include "core/metrics_file.h"

#include <optional>
#include <utility>

#include "log/log.h"
#include "platform/os2.h"

// Writes the metrics text to its file when there is something new, and keeps trying after a
// failure.
TMetricsFile::TMetricsFile(std::string path, TRunMetrics& metrics) : Path(std::move(path)), Metrics(metrics) {}

void TMetricsFile::Flush() {
  std::optional<std::string> text = Metrics.TakeTextIfChanged();
  // The change may already be taken by a write that failed, so the current text is fetched whole.
  if (!text && LastFailed) text = Metrics.Text();
  if (!text) return;
  const os2::APIRET rc = os2::ReplaceFileContents(Path.c_str(), *text);
  LastFailed = rc != os2::NO_ERROR;
  if (!LastFailed || FailureSaid) return;
  FailureSaid = true;
  LogMessage({"cannot write the metrics file " + Path + " # " + std::to_string(rc)}, str_Error);
}
