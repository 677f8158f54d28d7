#pragma once
// TFolderWatch: learns through one inotify instance what changed in a set of folders, so
// that the flag watcher can ask at once the events that a change concerns. A thread of
// the platform's own (it has no ordinal) reads the changes as they come, keeps them as
// news and posts a private event semaphore; Wait waits on that semaphore and the
// caller's exit semaphore together, TakeNews hands the news over.
//
// AddFolderOf, Refresh, Wait and TakeNews are called by one thread, the owner's; the
// reader thread shares with it, under Lock, the inotify descriptor, the news, the files
// being written, the news of lost watches and the paths of the watches.

#include <pthread.h>

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_change.h"
#include "platform/os2.h"
#include "platform/thread_annotations.h"

namespace os2 {

class TFolderWatch {
 public:
  // One piece of news: which folder (the number AddFolderOf gave), which entry of it
  // (empty for TFileChange::Folder), and what happened.
  struct TNews {
    std::size_t Folder;
    std::string Name;
    TFileChange Change;
  };

  // Sets up the inotify instance and starts the reader thread. Status() then tells
  // whether it worked; a watch that did not work reports no change ever. Its waits sleep
  // on a muxwait made with muxAttributes (DCMW_WAIT_ANY, with DCMW_NO_FUTEX_WAITV or not).
  explicit TFolderWatch(ULONG muxAttributes = DCMW_WAIT_ANY);
  ~TFolderWatch();
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  // NO_ERROR, or why the watch cannot work (the inotify limits reached, no memory).
  APIRET Status() const { return SetUp; }

  // Watches the folder that holds name (the part before its last '/', "." without one;
  // name's last part may be a wildcard pattern), every folder once; *folder (when not
  // null) gets its number, the same for every name in it. News comes of an entry that
  // appears, vanishes, is moved in or out, is closed after writing or changes its
  // attributes or time stamps. Neither reads nor writes through a descriptor held open
  // count, nor anything done to a file that is still open after its creation before it
  // is closed: they change nothing that a pass would not see at its next time-out, or
  // the close will tell. When a part of the folder's path is a symbolic link (or a part
  // of a link's target, and so on), the folder that holds the link is watched as well,
  // so that the name is followed at once when the link is replaced, or removed and made
  // again. NO_ERROR, or why the folder cannot be watched now (missing, not a folder, the
  // limit of watches reached); Refresh tries again.
  APIRET AddFolderOf(const char* name, std::size_t* folder = nullptr);

  // Watches anew the folders that may need it: one that did not exist before, or was
  // removed or moved away since, or could not be watched when the limits were reached,
  // or one of whose symbolic links changed. After the kernel's queue overflowed, when
  // the news of a folder's removal may be among what was dropped, every folder is
  // watched anew. A folder watched anew under its name brings a TFileChange::Folder news
  // for the next TakeNews. (A folder whose parent, no link, was moved away goes on being
  // watched where it went; the pass at the time-out still sees what happens under the
  // old name.) The number of folders watched now.
  ULONG Refresh();

  // Waits up to timeout ms for the exit semaphore, news, or a post of also (0: none;
  // a watch that does not work waits on the exit semaphore alone).
  // NO_ERROR when one of them ended the wait: *changed is false when the exit semaphore
  // is posted (it wins), true for news or a post of also since the previous Wait that
  // reported one (both are reset before Wait returns). News that comes while the caller
  // works between two waits ends the next wait at once, all of it together.
  // ERROR_TIMEOUT when the time ran out; other codes when exitSem cannot be waited on
  // (then Wait returns at once, as the semaphore calls do).
  APIRET Wait(HEV exitSem, ULONG timeout, bool* changed, HEV also = 0);

  // All the news, in the order it came, then a Refresh and its news: everything the
  // kernel had queued when TakeNews was called is in it. News lost in an overflow is not
  // made up for: the pass at the time-out sees what it said.
  std::vector<TNews> TakeNews();

 private:
  friend class TFolderWatchTesting;

  struct Guard {
    std::string Dir;    // the folder that holds the link
    std::string Entry;  // the link's name in it
    int Watch = -1;
    bool operator==(const Guard&) const = default;
  };
  struct Folder {
    std::string Path;
    int Watch = -1;          // the inotify watch descriptor; -1 while not watched
    APIRET Code = NO_ERROR;  // why it is not watched
    std::vector<Guard> Guards;
    bool Suspect = false;  // a link on its path changed: look again at what the name names
  };
  // News as the reader keeps it: by watch descriptor, until the owner maps it.
  struct Raw {
    int Watch;
    std::string Name;
    TFileChange Change;
  };

  // Watches path as it is now: the watch descriptor, or -1 with the code in *rc.
  int Add(const std::string& path, APIRET* rc) const;
  // Watches the folder's path and its links as they are now; with tell, a folder under
  // the name that was not watched before brings a Folder news. Whether any watch changed.
  bool Watch(std::size_t index, bool tell, std::vector<int>* retired);
  // Gives back the watches that no folder and no link uses any more.
  void Retire(const std::vector<int>& retired);
  // The watches' paths for the reader, and the owner's map from watch to folders.
  void Publish();
  static void* RunReader(void* self);
  void Read();
  // Reads everything queued now and keeps it; Lock held. Whether anything is news.
  bool Drain() REQUIRES(Lock);
  // Keeps one event as news, or not; Lock held. Whether it is news.
  bool Keep(int watch, std::uint32_t mask, const char* name) REQUIRES(Lock);
  // Whether the entry just created is a plain file that its creator still holds (its
  // close will come); Lock held.
  bool StillBeingWritten(int watch, const char* name) const REQUIRES(Lock);

  APIRET SetUp = NO_ERROR;
  int Notify = -1;  // the inotify descriptor
  int Stop = -1;    // an eventfd that ends the reader thread
  HEV Changed = 0;  // posted by the reader thread
  ULONG MuxAttributes;  // what Mux is made with
  HMUX Mux = 0;     // the exit semaphore, Changed and MuxAlso
  HEV MuxExit = 0;  // the semaphores that Mux holds
  HEV MuxAlso = 0;
  std::vector<Folder> Folders;
  std::unordered_multimap<int, std::size_t> FoldersByWatch;  // the owner's
  std::unordered_multimap<int, std::size_t> GuardsByWatch;   // the owner's: folders by their links' watches
  std::vector<TNews> FolderNews;                             // the owner's, from Refresh
  TMutex Lock;
  // The news not yet taken; files created and not yet closed (by watch and name); watches
  // of folders removed or moved away, and whether the kernel's queue (or the news kept)
  // overflowed since the last Refresh; the path of every watch.
  std::vector<Raw> News GUARDED_BY(Lock);
  std::set<std::pair<int, std::string>> BeingWritten GUARDED_BY(Lock);
  std::vector<int> Lost GUARDED_BY(Lock);
  bool Overflowed GUARDED_BY(Lock) = false;
  std::vector<std::pair<int, std::string>> WatchPaths GUARDED_BY(Lock);
  pthread_t Reader{};
  bool ReaderRuns = false;
};

}  // namespace os2
