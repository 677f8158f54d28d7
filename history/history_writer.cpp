// The history writer's thread: open, expire, then write the queued runs, a batch at a time.

#include "history/history_writer.h"

#include <utility>

namespace {

constexpr os2::ULONG kWriterStack = 1024 * 1024;  // SQLite's parser and pager want room
constexpr auto kExpireEvery = std::chrono::hours(1);
// How long the writer waits after the first run of a batch for the runs that follow it, so
// that a burst of runs shares one wake-up and one transaction instead of taking a processor
// from the runs once for each.
constexpr auto kGatherFor = std::chrono::milliseconds(20);

}  // namespace

THistoryWriter::THistoryWriter(THistoryOptions options, THistoryReport report)
    : TThread(kWriterStack), Options(std::move(options)), Report(std::move(report)) {}

THistoryWriter::~THistoryWriter() {
  Stop();
  WaitFor();
}

void THistoryWriter::Submit(THistoryRun run) {
  bool sayDrop = false;
  bool wake = false;
  {
    TLock hold(Lock);
    if (Queue.size() >= Options.Capacity) {
      sayDrop = !DropSaid;
      DropSaid = true;
    } else {
      Queue.push_back(std::move(run));
      // The writer waits for the first run of a batch, and while it gathers, for the queue to
      // fill halfway; other runs need not wake it.
      wake = Queue.size() == 1 || Queue.size() == HalfFull();
    }
  }
  if (sayDrop) {
    Report("the history of runs falls behind (" + std::to_string(Options.Capacity) +
           " runs wait to be written); runs that come meanwhile are not recorded");
  } else if (wake) {
    Arrived.notify_one();
  }
}

void THistoryWriter::Stop() {
  {
    TLock hold(Lock);
    Stopping = true;
  }
  Arrived.notify_one();
}

void THistoryWriter::ReportOnce(bool& said, const std::string& text) {
  if (said) return;
  said = true;
  Report(text);
}

void THistoryWriter::Expire() {
  const auto cutoff = std::chrono::system_clock::now() - std::chrono::days(Options.Days);
  if (!Store.DeleteBefore(cutoff)) ReportOnce(WriteSaid, Store.Error() + " (" + Options.Path + ")");
}

void THistoryWriter::WriteBatch(const std::vector<THistoryRun>& batch) {
  if (!Opened || batch.empty()) return;  // not opened: said once at the start, runs go on unrecorded
  if (!Store.Write(batch)) ReportOnce(WriteSaid, Store.Error() + " (" + Options.Path + ")");
}

void THistoryWriter::Execute() {
  Opened = Store.Open(Options.Path);
  if (!Opened) {
    Report(Store.Error() + " (" + Options.Path + "); runs are not recorded");
  } else {
    Expire();
  }
  auto nextExpiry = std::chrono::steady_clock::now() + kExpireEvery;
  // What queued up while the last batch was written goes in one transaction. The two
  // vectors trade places, so that the queue keeps the room it had.
  std::vector<THistoryRun> batch;
  for (;;) {
    batch.clear();
    bool stopping = false;
    {
      TLock hold(Lock);
      while (Queue.empty() && !Stopping && std::chrono::steady_clock::now() < nextExpiry) {
        hold.WaitUntil(Arrived, nextExpiry);
      }
      const auto gathered = std::chrono::steady_clock::now() + kGatherFor;
      while (!Queue.empty() && Queue.size() < HalfFull() && !Stopping && std::chrono::steady_clock::now() < gathered) {
        hold.WaitUntil(Arrived, gathered);
      }
      batch.swap(Queue);
      stopping = Stopping;
    }
    WriteBatch(batch);
    if (Opened && std::chrono::steady_clock::now() >= nextExpiry) {
      Expire();
      nextExpiry = std::chrono::steady_clock::now() + kExpireEvery;
    }
    if (stopping) break;
  }
}
