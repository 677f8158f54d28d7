// TFolderWatch: the inotify instance, its reader thread, the news it keeps and the wait
// on the exit semaphore and the reader's semaphore together.

#include "platform/folder_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/file_support.h"
#include "platform/quiet_thread.h"

namespace os2 {

namespace {

// What the watcher's pass may see differently afterwards. Not IN_MODIFY nor IN_ACCESS:
// a log held open and written line by line, or a file read over and over, would wake
// the watcher at every line. Nor IN_OPEN: the pass opens the files itself. IN_CLOSE_NOWRITE
// only tells that a file created for reading alone is complete; every other such close
// (the pass's own among them) is dropped by the reader. IN_ONLYDIR: a name whose folder
// part is a plain file never becomes a watch.
constexpr std::uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MOVED_FROM |
                                          IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                          IN_EXCL_UNLINK;

// Files created and not closed yet that are remembered; one beyond them is taken as
// complete at its close, as a file that was there before is.
constexpr std::size_t kMostBeingWritten = 4096;
// News kept for an owner that does not take it; beyond, it is lost as in an overflow.
constexpr std::size_t kMostNews = 65536;

constexpr ULONG kExitUser = 0xFFFFFFFFu;
constexpr ULONG kChangeUser = 0;
constexpr ULONG kAlsoUser = 1;

std::string LastPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link followed further than this is taken to be a loop, as the system does.
constexpr int kMostLinksFollowed = 40;

// The links on the way to path as the system follows them (a link's target may hold
// links again), each as the folder that holds it and its name there: "d/in" with d a
// link gives (".", "d"). Parts "." and ".." are never links.
void AddLinksOn(const std::string& path, int depth, std::vector<std::pair<std::string, std::string>>* links) {
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    const std::string prefix = path.substr(0, end);
    const std::string last = LastPart(prefix);
    if (last.empty() || last == "." || last == "..") continue;
    struct stat status {};
    if (lstat(prefix.c_str(), &status) != 0) return;
    if (!S_ISLNK(status.st_mode)) continue;
    const std::string dir = internal::DirectoryOf(prefix);
    links->emplace_back(dir, last);
    char target[4096];
    const ssize_t length = readlink(prefix.c_str(), target, sizeof target);
    if (depth == 0 || length <= 0 || length == static_cast<ssize_t>(sizeof target)) return;
    std::string followed(target, static_cast<std::size_t>(length));
    if (followed[0] != '/') followed = dir + "/" + followed;
    if (end != std::string::npos) followed += path.substr(end);
    AddLinksOn(followed, depth - 1, links);
    return;
  }
}

std::vector<std::pair<std::string, std::string>> LinksOn(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> links;
  AddLinksOn(path, kMostLinksFollowed, &links);
  return links;
}

}  // namespace

TFolderWatch::TFolderWatch(ULONG muxAttributes) : MuxAttributes(muxAttributes) {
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
  SetUp = StartQuietThread(&TFolderWatch::RunReader, this, &Reader, TThreadEnd::Joined);
  if (SetUp != NO_ERROR) return;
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

bool TFolderWatch::Watch(std::size_t index, bool tell, std::vector<int>* retired) {
  Folder& folder = Folders[index];
  const int old = folder.Watch;
  folder.Watch = Add(folder.Path, &folder.Code);
  folder.Suspect = false;
  // The same folder keeps its watch; another one under the name gets a new watch.
  if (old >= 0 && old != folder.Watch) retired->push_back(old);
  if (tell && folder.Watch >= 0 && folder.Watch != old) FolderNews.push_back({index, {}, TFileChange::Folder});
  // While the name names nothing, the links seen last stay watched: the name is followed
  // as soon as it names a folder again.
  if (folder.Watch < 0 && !folder.Guards.empty()) return folder.Watch != old;
  std::vector<Guard> guards;
  for (auto& [dir, entry] : LinksOn(folder.Path)) {
    APIRET ignored = NO_ERROR;
    guards.push_back({dir, entry, Add(dir, &ignored)});
  }
  const bool same = guards == folder.Guards;
  for (const Guard& guard : folder.Guards) retired->push_back(guard.Watch);
  folder.Guards.swap(guards);
  return folder.Watch != old || !same;
}

void TFolderWatch::Retire(const std::vector<int>& retired) {
  for (int old : retired) {
    if (old < 0) continue;
    const bool kept = std::any_of(Folders.begin(), Folders.end(), [old](const Folder& f) {
      return f.Watch == old ||
             std::any_of(f.Guards.begin(), f.Guards.end(), [old](const Guard& g) { return g.Watch == old; });
    });
    if (!kept) inotify_rm_watch(Notify, old);
  }
}

void TFolderWatch::Publish() {
  FoldersByWatch.clear();
  GuardsByWatch.clear();
  std::vector<std::pair<int, std::string>> paths;
  for (std::size_t i = 0; i < Folders.size(); ++i) {
    const Folder& folder = Folders[i];
    if (folder.Watch >= 0) {
      FoldersByWatch.emplace(folder.Watch, i);
      paths.emplace_back(folder.Watch, folder.Path);
    }
    for (const Guard& guard : folder.Guards) {
      if (guard.Watch < 0) continue;
      GuardsByWatch.emplace(guard.Watch, i);
      paths.emplace_back(guard.Watch, guard.Dir);
    }
  }
  TLock hold(Lock);
  WatchPaths.swap(paths);
}

APIRET TFolderWatch::AddFolderOf(const char* name, std::size_t* folder) {
  if (SetUp != NO_ERROR) return SetUp;
  const std::string path = internal::DirectoryOf(name);
  for (std::size_t i = 0; i < Folders.size(); ++i) {
    if (Folders[i].Path != path) continue;
    if (folder != nullptr) *folder = i;
    return Folders[i].Code;
  }
  Folders.emplace_back();
  Folders.back().Path = path;
  const std::size_t index = Folders.size() - 1;
  std::vector<int> retired;
  // Nobody can have looked at the folder before: its first watch is no news.
  Watch(index, false, &retired);
  Retire(retired);
  Publish();
  if (folder != nullptr) *folder = index;
  return Folders[index].Code;
}

ULONG TFolderWatch::Refresh() {
  if (SetUp != NO_ERROR) return 0;
  std::vector<int> lost;
  bool overflowed = false;
  {
    TLock hold(Lock);
    lost.swap(Lost);
    overflowed = std::exchange(Overflowed, false);
  }
  const auto isLost = [&lost](int watch) { return std::find(lost.begin(), lost.end(), watch) != lost.end(); };
  std::vector<int> retired;
  bool changed = false;
  ULONG watched = 0;
  for (std::size_t i = 0; i < Folders.size(); ++i) {
    const Folder& folder = Folders[i];
    bool again = overflowed || folder.Suspect || folder.Watch < 0 || isLost(folder.Watch);
    for (const Guard& guard : folder.Guards) again = again || guard.Watch < 0 || isLost(guard.Watch);
    if (again) changed = Watch(i, true, &retired) || changed;
    watched += Folders[i].Watch >= 0;
  }
  // A folder moved away is still watched where it went; nobody needs that any more.
  retired.insert(retired.end(), lost.begin(), lost.end());
  Retire(retired);
  if (changed) Publish();
  return watched;
}

std::vector<TFolderWatch::TNews> TFolderWatch::TakeNews() {
  std::vector<TNews> news;
  if (SetUp != NO_ERROR) return news;
  std::vector<Raw> raw;
  {
    TLock hold(Lock);
    Drain();
    raw.swap(News);
  }
  for (Raw& item : raw) {
    const auto [first, last] = FoldersByWatch.equal_range(item.Watch);
    for (auto at = first; at != last; ++at) news.push_back({at->second, item.Name, item.Change});
    const auto [firstGuard, lastGuard] = GuardsByWatch.equal_range(item.Watch);
    for (auto at = firstGuard; at != lastGuard; ++at) {
      Folder& folder = Folders[at->second];
      for (const Guard& guard : folder.Guards) {
        folder.Suspect = folder.Suspect || (guard.Watch == item.Watch && guard.Entry == item.Name);
      }
    }
  }
  Refresh();
  news.insert(news.end(), std::make_move_iterator(FolderNews.begin()), std::make_move_iterator(FolderNews.end()));
  FolderNews.clear();
  return news;
}

APIRET TFolderWatch::Wait(HEV exitSem, ULONG timeout, bool* changed, HEV also) {
  *changed = false;
  if (SetUp != NO_ERROR) return DosWaitEventSem(exitSem, timeout);
  if (Mux == 0 || MuxExit != exitSem || MuxAlso != also) {
    if (Mux != 0) DosCloseMuxWaitSem(Mux);
    Mux = 0;
    const SEMRECORD members[3] = {{exitSem, kExitUser}, {Changed, kChangeUser}, {also, kAlsoUser}};
    const ULONG count = also == 0 ? 2 : 3;
    if (const APIRET rc = DosCreateMuxWaitSem(nullptr, &Mux, count, members, MuxAttributes); rc != NO_ERROR) return rc;
    MuxExit = exitSem;
    MuxAlso = also;
  }
  ULONG user = kExitUser;
  const APIRET rc = DosWaitMuxWaitSem(Mux, timeout, &user);
  if (rc != NO_ERROR) return rc;
  if (user != kExitUser) {
    // Reset before the caller takes the news: what comes from now on posts again.
    DosResetEventSem(Changed, nullptr);
    if (also != 0) DosResetEventSem(also, nullptr);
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
  for (;;) {
    if (poll(descriptors, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (descriptors[1].revents != 0 || (descriptors[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    // Everything queued until now becomes one post, if any of it is news.
    bool news = false;
    {
      TLock hold(Lock);
      news = Drain();
    }
    if (news) DosPostEventSem(Changed);
  }
}

bool TFolderWatch::Drain() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool news = false;
  for (;;) {
    const ssize_t length = read(Notify, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      news = Keep(event->wd, event->mask, event->len > 0 ? event->name : "") || news;
    }
  }
  return news;
}

bool TFolderWatch::Keep(int watch, std::uint32_t mask, const char* name) {
  if ((mask & IN_Q_OVERFLOW) != 0) {
    Overflowed = true;
    return true;
  }
  if ((mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) != 0) {
    Lost.push_back(watch);
    if ((mask & IN_IGNORED) != 0) {
      std::erase_if(BeingWritten, [watch](const auto& entry) { return entry.first == watch; });
    }
    return true;
  }
  if (*name == '\0') return false;
  std::pair<int, std::string> entry{watch, name};
  TFileChange change = TFileChange::Appeared;
  if ((mask & IN_CREATE) != 0) {
    // Complete once it is closed; until then a pass would see it half written.
    if ((mask & IN_ISDIR) == 0 && StillBeingWritten(watch, name)) {
      if (BeingWritten.size() < kMostBeingWritten) BeingWritten.insert(std::move(entry));
      return false;
    }
  } else if ((mask & IN_MOVED_TO) != 0) {
    BeingWritten.erase(entry);
  } else if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
    BeingWritten.erase(entry);
    change = TFileChange::Vanished;
  } else if ((mask & IN_CLOSE_WRITE) != 0) {
    if (BeingWritten.erase(entry) == 0) change = TFileChange::Written;
  } else if ((mask & IN_CLOSE_NOWRITE) != 0) {
    if (BeingWritten.erase(entry) == 0) return false;
  } else if ((mask & IN_ATTRIB) != 0) {
    if (BeingWritten.count(entry) != 0) return false;
    change = TFileChange::Attributes;
  } else {
    return false;
  }
  if (News.size() >= kMostNews) {
    Overflowed = true;
    return true;
  }
  News.push_back({watch, name, change});
  return true;
}

bool TFolderWatch::StillBeingWritten(int watch, const char* name) const {
  const auto path =
      std::find_if(WatchPaths.begin(), WatchPaths.end(), [watch](const auto& p) { return p.first == watch; });
  if (path == WatchPaths.end()) return false;
  struct stat status {};
  // A link (hard or symbolic), a pipe or a device is whole once it exists; only a plain
  // file made by an open has a close to come.
  return lstat((path->second + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
}

}  // namespace os2
