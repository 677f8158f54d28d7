// TFolderWatch: the inotify instance, its reader thread and the wait on the exit
// semaphore and the reader's semaphore together.

#include "platform/folder_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/file_support.h"
#include "platform/thread_annotations.h"

namespace os2 {

namespace {

// What the watcher's pass may see differently afterwards. Not IN_MODIFY nor IN_ACCESS:
// a log held open and written line by line, or a file read over and over, would wake
// the watcher at every line. Nor IN_OPEN and IN_CLOSE_NOWRITE: the pass opens and
// closes the files itself and would wake the watcher again at once. IN_ONLYDIR: a name whose folder part is
// a plain file never becomes a watch.
constexpr std::uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

constexpr ULONG kExitUser = 0xFFFFFFFFu;
constexpr ULONG kChangeUser = 0;

}  // namespace

TFolderWatch::TFolderWatch() {
  Notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Notify < 0) {
    SetUp = FromErrno(errno);
    return;
  }
  Stop = eventfd(0, EFD_CLOEXEC);
  if (Stop < 0) {
    SetUp = FromErrno(errno);
    return;
  }
  SetUp = DosCreateEventSem(nullptr, &Changed, 0, 0);
  if (SetUp != NO_ERROR) return;
  // The reader takes no signal: the daemon's threads leave theirs to the platform's watch.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const int error = pthread_create(&Reader, nullptr, &TFolderWatch::RunReader, this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error != 0) {
    SetUp = FromErrno(error);
    return;
  }
  ReaderRuns = true;
}

TFolderWatch::~TFolderWatch() {
  if (ReaderRuns) {
    const std::uint64_t one = 1;
    while (write(Stop, &one, sizeof one) < 0 && errno == EINTR) {
    }
    pthread_join(Reader, nullptr);
  }
  if (Mux != 0) DosCloseMuxWaitSem(Mux);
  if (Changed != 0) DosCloseEventSem(Changed);
  if (Stop >= 0) close(Stop);
  if (Notify >= 0) close(Notify);
}

int TFolderWatch::Add(const std::string& path, APIRET* rc) const {
  const int watch = inotify_add_watch(Notify, path.c_str(), kWatchedChanges);
  *rc = watch < 0 ? FromErrno(errno) : NO_ERROR;
  return watch;
}

APIRET TFolderWatch::AddFolderOf(const char* name) {
  if (SetUp != NO_ERROR) return SetUp;
  const std::string path = internal::DirectoryOf(name);
  for (const Folder& folder : Folders) {
    if (folder.Path == path) return folder.Code;
  }
  Folder folder{path};
  folder.Watch = Add(path, &folder.Code);
  Folders.push_back(folder);
  return folder.Code;
}

ULONG TFolderWatch::Refresh() {
  if (SetUp != NO_ERROR) return 0;
  std::vector<int> lost;
  bool overflowed = false;
  {
    TLock hold(LostLock);
    lost.swap(Lost);
    overflowed = std::exchange(Overflowed, false);
  }
  const auto isLost = [&lost](int watch) { return std::find(lost.begin(), lost.end(), watch) != lost.end(); };
  ULONG watched = 0;
  for (Folder& folder : Folders) {
    if (folder.Watch < 0 || overflowed || isLost(folder.Watch)) {
      const int old = folder.Watch;
      folder.Watch = Add(folder.Path, &folder.Code);
      // The same folder keeps its watch; another one under the name gets a new watch.
      if (old >= 0 && old != folder.Watch) lost.push_back(old);
    }
    watched += folder.Watch >= 0;
  }
  // A folder moved away is still watched where it went; nobody needs that any more.
  for (int old : lost) {
    const bool kept = std::any_of(Folders.begin(), Folders.end(), [old](const Folder& f) { return f.Watch == old; });
    if (!kept) inotify_rm_watch(Notify, old);
  }
  return watched;
}

APIRET TFolderWatch::Wait(HEV exitSem, ULONG timeout, bool* changed) {
  *changed = false;
  if (SetUp != NO_ERROR) return DosWaitEventSem(exitSem, timeout);
  if (Mux == 0 || MuxExit != exitSem) {
    if (Mux != 0) DosCloseMuxWaitSem(Mux);
    Mux = 0;
    const SEMRECORD members[2] = {{exitSem, kExitUser}, {Changed, kChangeUser}};
    if (const APIRET rc = DosCreateMuxWaitSem(nullptr, &Mux, 2, members, DCMW_WAIT_ANY); rc != NO_ERROR) return rc;
    MuxExit = exitSem;
  }
  ULONG user = kExitUser;
  const APIRET rc = DosWaitMuxWaitSem(Mux, timeout, &user);
  if (rc != NO_ERROR) return rc;
  if (user == kChangeUser) {
    // Reset before the caller looks at the folders: a change from now on posts again.
    DosResetEventSem(Changed, nullptr);
    *changed = DosWaitEventSem(exitSem, SEM_IMMEDIATE_RETURN) != NO_ERROR;
  }
  return NO_ERROR;
}

void* TFolderWatch::RunReader(void* self) {
  static_cast<TFolderWatch*>(self)->Read();
  return nullptr;
}

void TFolderWatch::Read() {
  pollfd descriptors[2] = {{Notify, POLLIN, 0}, {Stop, POLLIN, 0}};
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    if (poll(descriptors, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (descriptors[1].revents != 0 || (descriptors[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    // Everything queued until now becomes one post, whatever it was.
    ULONG events = 0;
    for (;;) {
      const ssize_t length = read(Notify, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) continue;
      if (length <= 0) break;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        ++events;
        // An overflow is a change like any other: the pass looks at everything anyway.
        if ((event->mask & (IN_IGNORED | IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0) {
          LostSeen.fetch_add(1);
          TLock hold(LostLock);
          if ((event->mask & IN_Q_OVERFLOW) != 0) Overflowed = true;
          else Lost.push_back(event->wd);
        }
      }
    }
    if (events == 0) continue;
    DosPostEventSem(Changed);
    // Counted after the post: whoever sees the count sees the post as well.
    EventsRead.fetch_add(events);
  }
}

}  // namespace os2
