#pragma once
// Journal streams of a child's own: when the daemon's standard output or error is the
// journal, a program it starts writes to streams that carry the name it was given, so that
// its lines can be told from the daemon's and from other programs'. Internal to platform/.

namespace os2::internal {

class TJournalStreams {
 public:
  // For each of the daemon's standard output and error that is the journal, a stream of
  // the journal under identifier (output at priority info, error at warning; "<N>" at the
  // start of a line sets its priority, as for the daemon's own streams). A null or empty
  // identifier, a stream that is no journal, or a journal that cannot be reached: -1, and
  // the child keeps the daemon's descriptor. The descriptors are close-on-exec, so that
  // only the child that makes them its standard streams gets them.
  explicit TJournalStreams(const char* identifier);
  ~TJournalStreams();
  TJournalStreams(const TJournalStreams&) = delete;
  TJournalStreams& operator=(const TJournalStreams&) = delete;

  int Output() const { return OutputFd; }
  int Error() const { return ErrorFd; }

 private:
  int OutputFd = -1;
  int ErrorFd = -1;
};

}  // namespace os2::internal
