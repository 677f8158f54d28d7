// The standard descriptors at program start: a closed one is opened on /dev/null, so that
// the first file a program opens never becomes its standard output by accident.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os2.h"

namespace os2 {

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower numbers are open by now, so the lowest free one, which open takes, is fd.
    // Not close-on-exec: the programs the daemon starts share its standard streams.
    // Without /dev/null (a bare chroot) the root directory holds the number: every write
    // to it fails, so what goes there is lost all the same.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) open("/", O_RDONLY | O_DIRECTORY);
  }
}

}  // namespace os2
