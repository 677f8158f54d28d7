// A child's standard output and error as journal streams of their own.

#include "platform/journal_streams.h"

#include <fcntl.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include "platform/os2.h"

namespace os2::internal {

namespace {

// journald reads "<N>" at the start of a line as its priority, as it does for the
// daemon's own streams, which the service manager opens that way.
constexpr int kLevelPrefix = 1;

int OpenStream(const char* identifier, int priority) {
  const int fd = sd_journal_stream_fd(identifier, priority, kLevelPrefix);
  if (fd < 0) return -1;
  // Its manual does not promise close-on-exec (this libsystemd opens it so): another
  // thread's child must never inherit it.
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TJournalStreams::TJournalStreams(const char* identifier) {
  if (identifier == nullptr || identifier[0] == '\0') return;
  if (StandardOutputIsJournal()) OutputFd = OpenStream(identifier, LOG_INFO);
  if (StandardErrorIsJournal()) ErrorFd = OpenStream(identifier, LOG_WARNING);
}

TJournalStreams::~TJournalStreams() {
  if (OutputFd >= 0) close(OutputFd);
  if (ErrorFd >= 0) close(ErrorFd);
}

}  // namespace os2::internal
