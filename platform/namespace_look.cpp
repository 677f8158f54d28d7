// A look at the named objects of this user's namespace that changes nothing: the table is
// mapped read-only, no slot is claimed, no lock is taken that another process would wait
// for while it writes, and what dead processes left stays for the next process that
// attaches. Handle records are read without the table lock; each one counts only while
// its generation is the same before and after it is read, and an object only while its
// own generation stays the same while it is copied.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/namespace.h"
#include "platform/os2.h"
#include "platform/sem_table.h"

namespace os2 {

namespace {

using namespace sem;

bool Live(std::uint32_t gen) { return (gen & 1) != 0; }

class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : Fd(fd) {}
  ~TDescriptor() {
    if (Fd >= 0) close(Fd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Fd;
};

// Whether a process holds any byte of [start, start + length) of the live file (length 0:
// to the end). F_OFD_GETLK only asks; it takes nothing.
bool Held(int liveFd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(liveFd, F_OFD_GETLK, &lock) != 0) return true;  // when in doubt, alive
  return lock.l_type != F_UNLCK;
}

// One of the namespace's files, read-only, when it is safely this user's own; -1 without
// a code in *rc when it does not exist.
int OpenOwnFile(int dirFd, const char* name, const std::string& dirPath, APIRET* rc) {
  const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return -1;
    if (errno == ELOOP) Complain(std::string("refusing a symbolic link for ") + name, dirPath);
    *rc = errno == ELOOP ? ERROR_ACCESS_DENIED : FromErrno(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedPrivately(st)) {
    close(fd);
    Complain(std::string("refusing ") + name + ": it belongs to another user or is open to others", dirPath);
    *rc = ERROR_ACCESS_DENIED;
    return -1;
  }
  return fd;
}

// The named objects that live processes hold handles to, from the mapped table.
std::vector<NamedObjectInfo> ReadObjects(const Table& table, int liveFd) {
  const Header& header = table.header();
  const std::uint32_t processes = std::min(header.processHighWater.load(), kMaxProcesses);
  std::vector<char> alive(processes);
  for (std::uint32_t slot = 0; slot < processes; ++slot) {
    alive[slot] = table.process(slot).inUse.load() != 0 && Held(liveFd, slot, 1);
  }
  const auto isAlive = [&](std::uint32_t slotPlusOne) {
    return slotPlusOne != 0 && slotPlusOne <= processes && alive[slotPlusOne - 1] != 0;
  };
  // Per object index: its generation as the handles name it, and their number.
  std::map<std::uint32_t, std::pair<std::uint32_t, ULONG>> held;
  const std::uint32_t handles = std::min(header.handleHighWater.load(std::memory_order_acquire), kMaxHandles);
  for (std::uint32_t i = 0; i < handles; ++i) {
    const HandleRecord& record = table.handle(i);
    const std::uint32_t gen = record.gen.load(std::memory_order_acquire);
    if (!Live(gen)) continue;
    const std::uint32_t process = record.process.load();
    const std::uint32_t object = record.object.load();
    const std::uint32_t objectGen = record.objectGen.load();
    if (record.gen.load(std::memory_order_acquire) != gen || object >= kMaxObjects || !isAlive(process)) continue;
    // A handle counts for the object's present life only (a record read while its object
    // was freed and taken again names the earlier one).
    if (table.object(object).gen.load(std::memory_order_acquire) != objectGen) continue;
    auto& entry = held[object];
    if (entry.first != objectGen) entry = {objectGen, 0};
    ++entry.second;
  }
  std::vector<NamedObjectInfo> found;
  for (const auto& [index, entry] : held) {
    const Object& object = table.object(index);
    const std::uint32_t gen = object.gen.load(std::memory_order_acquire);
    if (gen != entry.first || !Live(gen) || (object.flags.load() & (kNamed | kRetired)) != kNamed) continue;
    NamedObjectInfo info{};
    info.kind = static_cast<ObjectKind>(object.kind.load());
    const std::size_t length = std::min<std::size_t>(object.nameLength.load(), sizeof info.name - 1);
    std::memcpy(info.name, object.name, length);
    info.name[length] = '\0';
    info.handles = entry.second;
    if (info.kind == ObjectKind::Event) info.state = object.event.count.load();
    // A mutex whose owner has ended is owned by nobody until its next requester takes it.
    if (info.kind == ObjectKind::Mutex && object.mutex.ownerToken.load() != 0 &&
        isAlive(object.mutex.ownerProcess.load())) {
      info.state = object.mutex.count.load();
      info.ownerPid = object.mutex.ownerPid.load();
    }
    if (info.kind == ObjectKind::MuxWait) info.state = object.mux.count.load();
    if (object.gen.load(std::memory_order_acquire) != gen) continue;
    found.push_back(info);
  }
  return found;
}

// Reads the namespace whose directory is open and locked shared.
APIRET Inspect(int dirFd, const std::string& path, std::vector<NamedObjectInfo>* found) {
  APIRET rc = NO_ERROR;
  const TDescriptor live(OpenOwnFile(dirFd, "live", path, &rc));
  if (live.Fd < 0) return rc;
  const TDescriptor table(OpenOwnFile(dirFd, "table", path, &rc));
  if (table.Fd < 0) return rc;
  // A table that no live process uses holds nothing: the next process to attach makes it
  // afresh.
  if (!Held(live.Fd, 0, 0)) return NO_ERROR;
  struct stat st {};
  if (fstat(table.Fd, &st) != 0) return FromErrno(errno);
  if (static_cast<std::size_t>(st.st_size) != kTableSize) {
    Complain("the table has another size: a program of another build uses this namespace", path);
    return ERROR_NOT_SUPPORTED;
  }
  void* address = mmap(nullptr, kTableSize, PROT_READ, MAP_SHARED, table.Fd, 0);
  if (address == MAP_FAILED) {
    const int error = errno;
    Complain("the table cannot be mapped, it needs " + std::to_string(kTableSize / 1000000) +
                 " MB of address space: " + std::strerror(error),
             path);
    return FromErrno(error);
  }
  const Table mapped{static_cast<char*>(address)};
  if (SameLayout(mapped.header())) {
    *found = ReadObjects(mapped, live.Fd);
  } else {
    Complain("the table has another layout: a program of another build uses this namespace", path);
    rc = ERROR_NOT_SUPPORTED;
  }
  munmap(address, kTableSize);
  return rc;
}

}  // namespace

APIRET InspectNamedObjects(void (*visit)(const NamedObjectInfo&, void*), void* context) {
  if (visit == nullptr) return ERROR_INVALID_PARAMETER;
  const std::string path = DirectoryPath();
  if (path.empty()) return ERROR_INVALID_NAME;
  std::vector<NamedObjectInfo> found;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const TDescriptor dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.Fd < 0) {
      if (errno == ENOENT) return NO_ERROR;  // no namespace: no object
      if (errno == ELOOP || errno == ENOTDIR) {
        Complain("the namespace is not a directory of its own", path);
        return ERROR_ACCESS_DENIED;
      }
      return FromErrno(errno);
    }
    struct stat st {};
    if (fstat(dir.Fd, &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedPrivately(st)) {
      Complain("the namespace directory belongs to another user or is open to others", path);
      return ERROR_ACCESS_DENIED;
    }
    // Attaching and leaving hold the directory exclusively; shared, it keeps the table from
    // being made afresh (or cut to nothing) while it is mapped here.
    while (flock(dir.Fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    // The last process of the namespace may have removed the directory while we waited.
    struct stat now {};
    if (lstat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) continue;
    const APIRET rc = Inspect(dir.Fd, path, &found);
    flock(dir.Fd, LOCK_UN);
    if (rc != NO_ERROR) return rc;
    for (const NamedObjectInfo& info : found) visit(info, context);
    return NO_ERROR;
  }
  return NO_ERROR;
}

}  // namespace os2
