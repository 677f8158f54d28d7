// How many more descriptors the process could open now: found by taking them (duplicates
// of standard input, which is always open) and giving them back at once, so that what is
// counted is what the kernel grants, whatever the limit says and whatever is open.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "platform/os2.h"

namespace os2 {

ULONG SpareDescriptors(ULONG wanted, ULONG* limit) {
  if (limit != nullptr) {
    rlimit current{};
    *limit = getrlimit(RLIMIT_NOFILE, &current) == 0 && current.rlim_cur < 0xFFFFFFFFu
                 ? static_cast<ULONG>(current.rlim_cur)
                 : 0xFFFFFFFFu;
  }
  std::vector<int> taken;
  taken.reserve(wanted);
  while (taken.size() < wanted) {
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  for (int fd : taken) close(fd);
  return static_cast<ULONG>(taken.size());
}

}  // namespace os2
