#pragma once
// THistoryWriter: the one thread that writes the run history. Runs are handed over through
// a bounded queue, so that a slow or broken disk never delays an event: a full queue drops
// the run, and says so once. A database that cannot be opened or written is said once too;
// runs go on all the same. Runs are written a batch at a time: those that end within a
// moment (20 ms) of the first share one transaction, so that a run is in the database
// that moment after its end, and at once when the writer stops. The writer deletes the
// runs older than the retention bound when it starts and once an hour. Created suspended,
// like every thread of the daemon; Submit may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_run.h"
#include "history/history_store.h"
#include "os/thread.h"
#include "platform/thread_annotations.h"

// How the writer says what went wrong (the daemon: an error line in the log).
using THistoryReport = std::function<void(std::string_view)>;

struct THistoryOptions {
  std::string Path;
  int Days = 30;                 // runs that started longer ago are deleted
  std::size_t Capacity = 1024;   // runs waiting to be written at most
};

class THistoryWriter : public TThread {
 public:
  THistoryWriter(THistoryOptions options, THistoryReport report);
  ~THistoryWriter() override;

  // Queues a run to be written; never waits for the disk.
  void Submit(THistoryRun run) EXCLUDES(Lock);
  // Asks the thread to write what is queued and end; WaitFor then waits for that.
  void Stop() EXCLUDES(Lock);

  void Execute() override;

 private:
  std::size_t HalfFull() const { return (Options.Capacity + 1) / 2; }
  void Expire();
  void WriteBatch(const std::vector<THistoryRun>& batch);
  void ReportOnce(bool& said, const std::string& text);

  const THistoryOptions Options;
  const THistoryReport Report;
  THistoryStore Store;  // the thread's own
  bool Opened = false;
  bool WriteSaid = false;

  TMutex Lock;
  std::condition_variable Arrived;
  std::vector<THistoryRun> Queue GUARDED_BY(Lock);
  bool Stopping GUARDED_BY(Lock) = false;
  bool DropSaid GUARDED_BY(Lock) = false;
};
