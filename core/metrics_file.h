#pragma once
// TMetricsFile: the file that node_exporter's textfile collector reads. Flush is called once
// a pass of the main loop; the file is replaced whole, and only when the metrics changed
// since the last good write. A write that fails is said once and never stops anything.

#include <string>

#include "events/run_metrics.h"

class TMetricsFile {
 public:
  // metrics outlives this.
  TMetricsFile(std::string path, TRunMetrics& metrics);
  // Writes the text when it changed, or when the last write failed.
  void Flush();

 private:
  const std::string Path;
  TRunMetrics& Metrics;
  bool LastFailed = false;
  bool FailureSaid = false;
};
