#pragma once
// TFolderWatch: learns through one inotify instance that something changed in a set of
// folders, so that the flag watcher can start its next pass at once. A thread of the
// platform's own (it has no ordinal) reads the changes as they come and posts a private
// event semaphore; Wait waits on that semaphore and the caller's exit semaphore together.
//
// AddFolderOf, Refresh and Wait are called by one thread, the owner's; the reader thread shares
// only the inotify descriptor, the private semaphore and the news of lost watches.

#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/thread_annotations.h"

namespace os2 {

class TFolderWatch {
 public:
  // Sets up the inotify instance and starts the reader thread. Status() then tells
  // whether it worked; a watch that did not work reports no change ever.
  TFolderWatch();
  ~TFolderWatch();
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  // NO_ERROR, or why the watch cannot work (the inotify limits reached, no memory).
  APIRET Status() const { return SetUp; }

  // Watches the folder that holds name (the part before its last '/', "." without one;
  // name's last part may be a wildcard pattern), every folder once. An entry of it that
  // appears, vanishes, is moved in or out, is closed after writing or changes its
  // attributes or time stamps counts as a change. Neither reads nor writes through a
  // descriptor held open count: they change nothing the watcher's pass would not see at
  // its next time-out. NO_ERROR, or why the folder cannot be watched now (missing, not a
  // folder, the limit of watches reached); Refresh tries again.
  APIRET AddFolderOf(const char* name);

  // Tries again the folders that are not watched: one that did not exist before, or was
  // removed or moved away since, or could not be watched when the limits were reached.
  // After the kernel's queue overflowed, when the news of a folder's removal may be
  // among what was dropped, every folder is watched anew. (A folder whose parent was
  // moved away goes on being watched where it went; the pass at the time-out still sees
  // what happens under the old name.) The number of folders watched now.
  ULONG Refresh();

  // Waits up to timeout ms for the exit semaphore or a change. NO_ERROR when one of them
  // ended the wait: *changed is false when the exit semaphore is posted (it wins when
  // both are), true for a change since the previous Wait that reported one. Changes that
  // come while the caller works between two waits end the next wait at once, all of them
  // together. ERROR_TIMEOUT when the time ran out; other codes when exitSem cannot be
  // waited on (then Wait returns at once, as the semaphore calls do).
  APIRET Wait(HEV exitSem, ULONG timeout, bool* changed);

 private:
  friend class TFolderWatchTesting;

  struct Folder {
    std::string Path;
    int Watch = -1;        // the inotify watch descriptor; -1 while not watched
    APIRET Code = NO_ERROR;  // why it is not watched
  };

  // Watches path as it is now: the watch descriptor, or -1 with the code in *rc.
  int Add(const std::string& path, APIRET* rc) const;
  static void* RunReader(void* self);
  void Read();

  APIRET SetUp = NO_ERROR;
  int Notify = -1;  // the inotify descriptor
  int Stop = -1;    // an eventfd that ends the reader thread
  HEV Changed = 0;  // posted by the reader thread
  HMUX Mux = 0;     // the exit semaphore and Changed
  HEV MuxExit = 0;  // the exit semaphore that Mux holds
  std::vector<Folder> Folders;
  TMutex LostLock;
  // Watches of folders removed or moved away, and whether the kernel's queue overflowed
  // since the last Refresh.
  std::vector<int> Lost GUARDED_BY(LostLock);
  bool Overflowed GUARDED_BY(LostLock) = false;
  pthread_t Reader{};
  bool ReaderRuns = false;
  std::atomic<ULONG> EventsRead{0};  // test hook: inotify events read so far
  std::atomic<ULONG> LostSeen{0};    // test hook: lost watches and overflows, counted before LostLock is taken
};

}  // namespace os2
