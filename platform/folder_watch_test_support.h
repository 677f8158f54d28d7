#pragma once
// What tests look at in a TFolderWatch: whether its reader has taken everything the kernel
// queued and posted its news, the lock its reader reads under (held, it stops the reader),
// and which folders the kernel watches for it now. And a user namespace of a process's
// own, where the inotify limits are the test's to set.

#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/folder_watch.h"

namespace os2 {

class TFolderWatchTesting {
 public:
  // Whether everything that the kernel has queued for the watch so far has been read: with
  // the lock held that every read of the queue happens under, nothing is left to read.
  static bool Drained(TFolderWatch& watch) {
    TLock hold(watch.Lock);
    int queued = -1;
    return ioctl(watch.Notify, FIONREAD, &queued) == 0 && queued == 0;
  }
  // Whether the reader has posted news that no wait has taken yet.
  static bool Told(const TFolderWatch& watch) {
    ULONG posts = 0;
    return DosQueryEventSem(watch.Changed, &posts) == NO_ERROR && posts > 0;
  }
  // Everything read, and news of it posted.
  static bool ReadAndTold(TFolderWatch& watch) { return Drained(watch) && Told(watch); }
  // The news of watches gone (a folder removed or moved away) not yet taken by a Refresh.
  static std::size_t LostWatches(TFolderWatch& watch) {
    TLock hold(watch.Lock);
    return watch.Lost.size();
  }
  static std::size_t Folders(const TFolderWatch& watch) { return watch.Folders.size(); }
  static TMutex& ReadLock(TFolderWatch& watch) { return watch.Lock; }

  // Whether the kernel holds a watch of this instance on the folder (by its inode, as
  // /proc lists the watches of an inotify descriptor).
  static bool Watches(const TFolderWatch& watch, const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return false;
    char inode[32];
    std::snprintf(inode, sizeof inode, " ino:%llx ", static_cast<unsigned long long>(status.st_ino));
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(watch.Notify));
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("inotify wd:", 0) == 0 && line.find(inode) != std::string::npos) return true;
    }
    return false;
  }
};

// Whether this process may have a user namespace of its own (a container may forbid it).
// Asked in a child, which ends at once.
inline bool OwnUserNamespacePossible() {
  const pid_t child = fork();
  if (child == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Moves the calling process, alone in it, into a user namespace of its own and sets one
// of its inotify limits there ("instances" or "watches"); the kernel counts what the
// process uses against the limits of its namespace as well as those of the machine.
inline bool EnterOwnUserNamespace() { return unshare(CLONE_NEWUSER) == 0; }
inline bool SetInotifyLimit(const std::string& which, int value) {
  std::ofstream limit("/proc/sys/user/max_inotify_" + which);
  limit << value << '\n';
  limit.close();
  return !limit.fail();
}

}  // namespace os2
