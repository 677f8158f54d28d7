// Attaching this process to its namespace of named objects, and leaving it.
//
// The directory /dev/shm/tarvonel[.NAME]-UID holds two files: `table` (the shared table,
// mapped by every process) and `live`, on which each process locks its own byte with an
// open-file-description lock for as long as it lives. The kernel drops that lock when the
// process ends in any way, so a slot whose byte is unlocked belongs to a dead process.
// Attaching and leaving happen under an exclusive flock of the directory.

#include "platform/namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sem_objects.h"
#include "platform/thread_annotations.h"

namespace os2::sem {

namespace {

constexpr const char* kBaseDirectory = "/dev/shm";
constexpr std::size_t kLongestNamespace = 64;

enum class State { Detached, Attached, Failed, Finished };

TMutex gAttachMutex;
std::atomic<State> gState{State::Detached};
APIRET gFailure GUARDED_BY(gAttachMutex) = NO_ERROR;  // the code of a lasting failure
// Written under gAttachMutex before gState becomes Attached; read without the lock only
// after an acquiring load of gState has seen Attached, which the release store publishes.
Namespace gNamespace;

// Why a value of TARVONEL_NAMESPACE cannot name a namespace; "" when it can.
std::string NameProblem(const char* chosen) {
  const std::size_t length = std::strlen(chosen);
  if (length > kLongestNamespace) {
    return "it has " + std::to_string(length) + " characters, at most " + std::to_string(kLongestNamespace) +
           " are allowed";
  }
  for (std::size_t i = 0; i < length; ++i) {
    const char c = chosen[i];
    const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (fine) continue;
    char shown[16];
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) {
      std::snprintf(shown, sizeof shown, "'%c'", c);
    } else {
      std::snprintf(shown, sizeof shown, "byte 0x%02X", byte);
    }
    return std::string("it holds ") + shown + " at position " + std::to_string(i + 1) +
           "; only letters, digits, '-' and '_' are allowed";
  }
  return "";
}

const char* ChosenName() {
  const char* chosen = std::getenv("TARVONEL_NAMESPACE");
  return chosen != nullptr && *chosen != '\0' ? chosen : nullptr;
}

}  // namespace

void Complain(const std::string& what, const std::string& path) {
  // A program that tries again (each create attaches anew while the namespace cannot be
  // used) says the same thing once.
  static TMutex guard;
  static std::string said GUARDED_BY(guard);
  const std::string line = "tarvonel: named objects: " + what + " (" + path + ")\n";
  const TLock hold(guard);
  if (line == said) return;
  said = line;
  WriteStandardError(line);
}

std::string DirectoryPath() {
  const char* chosen = ChosenName();
  std::string name = "tarvonel";
  if (chosen != nullptr) {
    if (!NameProblem(chosen).empty()) return "";
    name += ".";
    name += chosen;
  }
  return std::string(kBaseDirectory) + "/" + name + "-" + std::to_string(geteuid());
}

bool OwnedPrivately(const struct stat& st) { return st.st_uid == geteuid() && (st.st_mode & 077) == 0; }

bool SameLayout(const Header& header) {
  return header.magic.load(std::memory_order_acquire) == kMagic && header.version.load() == kLayoutVersion &&
         header.abiTag.load() == kAbiTag && header.size.load() == kTableSize / 4096;
}

namespace {

// Opens the namespace directory, creating it, and locks it exclusively. Refuses a symbolic
// link, a directory of another user and one that others may enter.
APIRET OpenDirectory(const std::string& path, int* dirFd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return FromErrno(errno);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed by a process that was leaving
      if (errno == ELOOP || errno == ENOTDIR) {
        Complain("the namespace is not a directory of its own", path);
        return ERROR_ACCESS_DENIED;
      }
      return FromErrno(errno);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedPrivately(st)) {
      close(fd);
      Complain("the namespace directory belongs to another user or is open to others", path);
      return ERROR_ACCESS_DENIED;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The last process of the namespace may have removed the directory while we waited.
    struct stat now {};
    if (lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
      *dirFd = fd;
      return NO_ERROR;
    }
    close(fd);
  }
  return ERROR_ACCESS_DENIED;
}

APIRET OpenPrivateFile(int dirFd, const char* name, const std::string& dirPath, int* fileFd) {
  const int fd = openat(dirFd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == ELOOP) Complain(std::string("refusing a symbolic link for ") + name, dirPath);
    return errno == ELOOP ? ERROR_ACCESS_DENIED : FromErrno(errno);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedPrivately(st)) {
    close(fd);
    Complain(std::string("refusing ") + name + ": it belongs to another user or is open to others", dirPath);
    return ERROR_ACCESS_DENIED;
  }
  *fileFd = fd;
  return NO_ERROR;
}

bool SetByteLock(int fd, off_t start, off_t length, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when no process holds any byte of the live file (checked under the directory lock).
bool NobodyAlive(int liveFd) {
  if (!SetByteLock(liveFd, 0, 0, F_WRLCK)) return false;
  SetByteLock(liveFd, 0, 0, F_UNLCK);
  return true;
}

APIRET MapTable(int tableFd, const std::string& dirPath, char** base) {
  void* address = mmap(nullptr, kTableSize, PROT_READ | PROT_WRITE, MAP_SHARED, tableFd, 0);
  if (address == MAP_FAILED) {
    const int error = errno;
    Complain("the table cannot be mapped, it needs " + std::to_string(kTableSize / 1000000) +
                 " MB of address space: " + std::strerror(error),
             dirPath);
    return FromErrno(error);
  }
  *base = static_cast<char*>(address);
  return NO_ERROR;
}

// A fresh table; only when no live process uses the old one.
APIRET InitTable(int tableFd, const std::string& dirPath, char** base) {
  if (ftruncate(tableFd, 0) != 0 || ftruncate(tableFd, static_cast<off_t>(kTableSize)) != 0) return FromErrno(errno);
  const APIRET rc = MapTable(tableFd, dirPath, base);
  if (rc != NO_ERROR) return rc;
  Header& header = *reinterpret_cast<Header*>(*base);
  header.version.store(kLayoutVersion, std::memory_order_relaxed);
  header.abiTag.store(kAbiTag, std::memory_order_relaxed);
  header.size.store(static_cast<std::uint32_t>(kTableSize / 4096), std::memory_order_relaxed);
  InitSharedMutex(&header.lock);
  header.magic.store(kMagic, std::memory_order_release);
  return NO_ERROR;
}

APIRET OpenTable(int tableFd, const std::string& dirPath, char** base) {
  struct stat st {};
  if (fstat(tableFd, &st) != 0) return FromErrno(errno);
  if (static_cast<std::size_t>(st.st_size) != kTableSize) {
    Complain("the table has another size: a program of another build uses this namespace", dirPath);
    return ERROR_NOT_SUPPORTED;
  }
  const APIRET rc = MapTable(tableFd, dirPath, base);
  if (rc != NO_ERROR) return rc;
  if (!SameLayout(*reinterpret_cast<const Header*>(*base))) {
    munmap(*base, kTableSize);
    *base = nullptr;
    Complain("the table has another layout: a program of another build uses this namespace", dirPath);
    return ERROR_NOT_SUPPORTED;
  }
  return NO_ERROR;
}

// Removes the namespace files and directory; under the directory's lock, when no
// process is alive in it. A directory that holds anything else stays.
void RemoveNamespace(int dirFd, const std::string& path) {
  unlinkat(dirFd, "table", 0);
  unlinkat(dirFd, "live", 0);
  rmdir(path.c_str());
}

// Namespaces of this user whose last process was killed are removed at attach, so that
// killed runs do not pile up in /dev/shm. A namespace that a process is attaching to or
// leaving holds its directory lock and is left alone.
void SweepAbandoned(const std::string& own) {
  DIR* base = opendir(kBaseDirectory);
  if (base == nullptr) return;
  const std::string suffix = "-" + std::to_string(geteuid());
  while (const dirent* entry = readdir(base)) {
    const std::string name = entry->d_name;
    const bool ours = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                      (name == "tarvonel" + suffix || name.rfind("tarvonel.", 0) == 0);
    const std::string path = std::string(kBaseDirectory) + "/" + name;
    if (!ours || path == own) continue;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {}, now {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && OwnedPrivately(st) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
        // A directory without a live file is not one that a process of ours left.
        const int live = openat(fd, "live", O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (live >= 0) {
          if (NobodyAlive(live)) RemoveNamespace(fd, path);
          close(live);
        }
      }
      flock(fd, LOCK_UN);
    }
    close(fd);
  }
  closedir(base);
}

std::uint64_t NewNonce() {
  std::uint64_t nonce = 0;
  if (getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    nonce = (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
            (static_cast<std::uint64_t>(now.tv_sec) << 20);
  }
  return nonce | 1;
}

void CloseAll(int& dirFd, int& tableFd, int& liveFd) {
  for (int* fd : {&liveFd, &tableFd, &dirFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void DetachAtExit();

// The attach mutex is held across a fork: taken before it, given back after it in the
// parent and in the child.
void ForkPrepare() ACQUIRE(gAttachMutex) { gAttachMutex.Lock(); }
void ForkParent() RELEASE(gAttachMutex) { gAttachMutex.Unlock(); }
void ForkChild() RELEASE(gAttachMutex);

}  // namespace

// Does the work of attaching; a friend of Namespace.
class Attacher {
 public:
  static APIRET Attach(Namespace& ns) REQUIRES(gAttachMutex);
  static void Detach(Namespace& ns) REQUIRES(gAttachMutex);
  static void ForgetInChild(Namespace& ns);

 private:
  static APIRET ClaimSlot(Namespace& ns);
};

APIRET Attacher::ClaimSlot(Namespace& ns) {
  TableLock lock(ns);
  ReapDead(ns);
  Header& header = ns.table.header();
  for (std::uint32_t i = 0; i < kMaxProcesses; ++i) {
    ProcessSlot& slot = ns.table.process(i);
    if (slot.inUse.load() != 0) continue;
    // Held only if the slot's record was lost in a crash of a holder of the table lock.
    if (!SetByteLock(ns.LiveFd, i, 1, F_WRLCK)) continue;
    slot.pid.store(static_cast<std::uint32_t>(getpid()));
    slot.nonce.store(ns.Nonce);
    slot.firstHandle.store(0);
    slot.handleCount.store(0);
    slot.inUse.store(1);
    if (header.processHighWater.load() <= i) header.processHighWater.store(i + 1);
    ns.ProcessIndex = i;
    return NO_ERROR;
  }
  return ERROR_TOO_MANY_OPENS;
}

APIRET Attacher::Attach(Namespace& ns) {
  const std::string path = DirectoryPath();
  if (path.empty()) return ERROR_INVALID_NAME;
  static bool swept GUARDED_BY(gAttachMutex) = false;
  if (!swept) SweepAbandoned(path);
  swept = true;
  int dirFd = -1, tableFd = -1, liveFd = -1;
  APIRET rc = OpenDirectory(path, &dirFd);
  if (rc == NO_ERROR) rc = OpenPrivateFile(dirFd, "table", path, &tableFd);
  if (rc == NO_ERROR) rc = OpenPrivateFile(dirFd, "live", path, &liveFd);
  char* base = nullptr;
  if (rc == NO_ERROR) {
    // A table that no live process uses is started afresh: whatever killed processes left
    // behind, and whatever layout it had, blocks nothing.
    rc = NobodyAlive(liveFd) ? InitTable(tableFd, path, &base) : OpenTable(tableFd, path, &base);
    // A namespace that nobody can use is not left behind; its files were accepted as ours.
    if (rc != NO_ERROR && NobodyAlive(liveFd)) RemoveNamespace(dirFd, path);
  }
  if (rc == NO_ERROR) {
    ns.table.base = base;
    ns.Nonce = NewNonce();
    ns.DirPath = path;
    ns.DirFd = dirFd;
    ns.TableFd = tableFd;
    ns.LiveFd = liveFd;
    ns.ProcessIndex = kMaxProcesses;  // no slot yet: every slot is someone else's
    rc = ClaimSlot(ns);
  }
  if (rc != NO_ERROR) {
    if (base != nullptr) munmap(base, kTableSize);
    ns.table.base = nullptr;
    CloseAll(dirFd, tableFd, liveFd);
    ns.DirFd = ns.TableFd = ns.LiveFd = -1;
    return rc;
  }
  flock(dirFd, LOCK_UN);
  return NO_ERROR;
}

void Attacher::Detach(Namespace& ns) {
  while (flock(ns.DirFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  {
    TableLock lock(ns);
    ReleaseProcess(ns, ns.ProcessIndex);
  }
  SetByteLock(ns.LiveFd, ns.ProcessIndex, 1, F_UNLCK);
  if (NobodyAlive(ns.LiveFd)) RemoveNamespace(ns.DirFd, ns.DirPath);
  flock(ns.DirFd, LOCK_UN);
  // The mapping stays: a thread of this process may still be inside a call.
  CloseAll(ns.DirFd, ns.TableFd, ns.LiveFd);
}

void Attacher::ForgetInChild(Namespace& ns) {
  // The child shares the parent's open file descriptions; keeping the live file open would
  // keep the parent's byte locked after the parent died. The child attaches anew.
  if (ns.table.base != nullptr) munmap(ns.table.base, kTableSize);
  ns.table.base = nullptr;
  CloseAll(ns.DirFd, ns.TableFd, ns.LiveFd);
}

namespace {

void DetachAtExit() {
  TLock guard(gAttachMutex);
  if (gState.load() != State::Attached) return;
  Attacher::Detach(gNamespace);
  gState.store(State::Finished);
}

void ForkChild() RELEASE(gAttachMutex) {
  // Only the forking thread runs in the child, and the attach mutex is held (ForkPrepare).
  if (gState.load() == State::Attached) {
    Attacher::ForgetInChild(gNamespace);
    gState.store(State::Detached);
  }
  gAttachMutex.Unlock();
}

Namespace* GetImpl(APIRET* rc) {
  if (gState.load(std::memory_order_acquire) == State::Attached) return &gNamespace;
  TLock guard(gAttachMutex);
  switch (gState.load()) {
    case State::Attached: return &gNamespace;
    case State::Failed: *rc = gFailure; return nullptr;
    case State::Finished: *rc = ERROR_INVALID_HANDLE; return nullptr;
    case State::Detached: break;
  }
  static const bool registered = [] {
    pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    std::atexit(DetachAtExit);
    return true;
  }();
  (void)registered;
  const APIRET result = Attacher::Attach(gNamespace);
  if (result == ERROR_INVALID_NAME) {
    gFailure = result;
    gState.store(State::Failed);
  }
  if (result != NO_ERROR) {
    *rc = result;
    return nullptr;
  }
  gState.store(State::Attached, std::memory_order_release);
  return &gNamespace;
}

}  // namespace

Namespace* Namespace::Get(APIRET* rc) { return GetImpl(rc); }

bool Namespace::StillLinked() const {
  struct stat mapped {}, linked {};
  if (fstat(TableFd, &mapped) != 0) return true;  // when in doubt, linked
  if (mapped.st_nlink == 0) return false;
  if (lstat((DirPath + "/table").c_str(), &linked) != 0) return errno != ENOENT && errno != ENOTDIR;
  return linked.st_dev == mapped.st_dev && linked.st_ino == mapped.st_ino;
}

std::uint64_t Namespace::ThreadToken() const {
  static std::atomic<std::uint64_t> nextSerial{1};
  thread_local const std::uint64_t serial = nextSerial.fetch_add(1);
  return Nonce ^ (serial * 0x9E3779B97F4A7C15ull);
}

bool Namespace::ProcessAlive(std::uint32_t slot) const {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = slot;
  lock.l_len = 1;
  if (fcntl(LiveFd, F_OFD_GETLK, &lock) != 0) return true;  // when in doubt, alive
  return lock.l_type != F_UNLCK;
}

void Namespace::LockTable() {
  const int result = pthread_mutex_lock(&table.header().lock);
  if (result == EOWNERDEAD) {
    pthread_mutex_consistent(&table.header().lock);
    Recover(*this);
  }
}

void Namespace::UnlockTable() { pthread_mutex_unlock(&table.header().lock); }

void InitSharedMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void DestroySharedMutex(pthread_mutex_t* mutex) {
#if defined(__SANITIZE_THREAD__)
  // Another process may initialise a new mutex in the same place, which this process's
  // ThreadSanitizer never sees; once told of the end it would take every later use for a
  // use after destruction. The next initialisation overwrites the mutex anyway.
  (void)mutex;
#else
  pthread_mutex_destroy(mutex);
#endif
}

}  // namespace os2::sem

namespace os2 {

APIRET CheckNamespaceVariable(const char* program) {
  const char* chosen = sem::ChosenName();
  const std::string problem = chosen != nullptr ? sem::NameProblem(chosen) : std::string();
  if (problem.empty()) return NO_ERROR;
  WriteStandardError(std::string(program) + ": the environment variable TARVONEL_NAMESPACE is invalid: " + problem + "\n");
  return ERROR_INVALID_NAME;
}

APIRET CheckNamespaceLinked(char* directory, ULONG length) {
  TLock guard(sem::gAttachMutex);
  if (sem::gState.load() != sem::State::Attached) return NO_ERROR;
  if (directory != nullptr && length > 0) {
    const std::string path = sem::gNamespace.Directory();
    const std::size_t copied = std::min<std::size_t>(path.size(), length - 1);
    std::memcpy(directory, path.data(), copied);
    directory[copied] = '\0';
  }
  return sem::gNamespace.StillLinked() ? NO_ERROR : ERROR_PATH_NOT_FOUND;
}

void EndProcess(int exitCode) {
  sem::DetachAtExit();
  std::_Exit(exitCode);
}

}  // namespace os2
