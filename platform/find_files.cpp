// Wildcard search: * and ? in the last part of the path, regular files of every kind
// (hidden ones included), never directories. A search reads its directory as it goes,
// so a large directory costs only as much as the caller asks for.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/file_support.h"
#include "platform/no_destructor.h"
#include "platform/os2.h"
#include "platform/thread_annotations.h"
#include "platform/wildcard.h"

namespace os2 {
namespace {

// Searches a directory for regular files whose names match a wildcard and hands them out in
// batches through numbered handles. DosFindFirst splits the path, opens the directory and reads
// the first batch, and registers the search in the shared table only if something matched.
// DosFindNext looks the handle up and reads on from where the directory stream stands;
// DosFindClose drops the table's reference. The table and each search have a lock of their own, so
// a slow directory read does not hold up calls on other handles.
class Search {
 public:
  // Takes over the open stream: the destructor closes it, so the caller must not.
  Search(DIR* directory, std::string pattern) : Directory(directory), Pattern(std::move(pattern)) {}
  ~Search() { closedir(Directory); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // Fills up to wanted entries; returns how many.
  ULONG Next(FILEFINDBUF3* buffer, ULONG wanted) {
    // Held for the whole batch: the stream's position and the entry readdir returns are shared, so
    // two callers on one handle get different files.
    TLock guard(Lock);
    ULONG found = 0;
    while (found < wanted) {
      errno = 0;
      const dirent* entry = readdir(Directory);
      if (entry == nullptr) break;
      if (!WildcardMatches(Pattern.c_str(), entry->d_name)) continue;
      // Spares a stat for types that cannot qualify; links and unknown types are settled by the
      // next check.
      if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
      struct stat status {};
      // Flags of 0 follow a link, so a link to a regular file is reported with its target's mode,
      // and a dangling one is skipped.
      if (fstatat(dirfd(Directory), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
      FILEFINDBUF3& out = buffer[found++];
      out.attributes = internal::AttributesOf(status.st_mode, entry->d_name);
      const std::size_t length = std::min(std::strlen(entry->d_name), sizeof(out.achName) - 1);
      std::memcpy(out.achName, entry->d_name, length);
      out.achName[length] = '\0';
    }
    return found;
  }

 private:
  TMutex Lock;
  DIR* const Directory PT_GUARDED_BY(Lock);
  const std::string Pattern;
};

class SearchTable {
 public:
  HDIR Add(HDIR wanted, std::shared_ptr<Search> search) {
    TLock guard(Lock);
    HDIR handle = wanted;
    if (handle == HDIR_CREATE) {
      do {
        // Numbering starts at 2 and may wrap, hence the tests for 0, HDIR_CREATE and handles still
        // in use.
        ++LastHandle;
      } while (LastHandle == 0 || LastHandle == HDIR_CREATE || Searches.count(LastHandle) != 0);
      handle = LastHandle;
    }
    // A handle the caller chose itself replaces the search already stored under it.
    Searches[handle] = std::move(search);
    return handle;
  }

  std::shared_ptr<Search> Find(HDIR handle) {
    TLock guard(Lock);
    const auto found = Searches.find(handle);
    // The copied pointer keeps the search alive if another thread closes the handle during a read.
    return found == Searches.end() ? nullptr : found->second;
  }

  bool Remove(HDIR handle) {
    std::shared_ptr<Search> removed;  // its directory is closed after the lock is given back
    // Must stay declared after removed: locals are destroyed in reverse order, so the lock goes
    // first.
    TLock guard(Lock);
    const auto found = Searches.find(handle);
    if (found == Searches.end()) return false;
    removed = std::move(found->second);
    Searches.erase(found);
    return true;
  }

 private:
  TMutex Lock;
  std::unordered_map<HDIR, std::shared_ptr<Search>> Searches GUARDED_BY(Lock);
  HDIR LastHandle GUARDED_BY(Lock) = 1;  // 1 stays OS/2's fixed system handle
};

SearchTable& Searches() {
  static internal::NoDestructor<SearchTable> table;
  return *table;
}

// How many entries the caller asks for and has room for; 0 when the buffer holds none.
ULONG Wanted(ULONG length, const ULONG* count) {
  const ULONG room = length / sizeof(FILEFINDBUF3);
  const ULONG asked = count == nullptr || *count == 0 ? 1 : *count;
  // Asking for 10 with room for 3 gives 3; a null or zero count asks for 1.
  return asked < room ? asked : room;
}

}  // namespace

APIRET DosFindFirst(const char* pattern, HDIR* phdir, ULONG, FILEFINDBUF3* buffer, ULONG length, ULONG* count,
                    ULONG level) {
  if (pattern == nullptr || phdir == nullptr || buffer == nullptr || level != FIL_STANDARD || *phdir == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  // Has to read *count before it is zeroed below.
  const ULONG wanted = Wanted(length, count);
  if (wanted == 0) return ERROR_INVALID_PARAMETER;
  if (count != nullptr) *count = 0;

  const std::string path(pattern);
  const std::size_t slash = path.rfind('/');
  const std::string directory = internal::DirectoryOf(path);
  std::string namePattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path ending in '/' names no file, so nothing is opened.
  if (namePattern.empty()) return ERROR_NO_MORE_FILES;

  DIR* opened = opendir(directory.c_str());
  if (opened == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
  }
  auto search = std::make_shared<Search>(opened, std::move(namePattern));
  const ULONG found = search->Next(buffer, wanted);
  // Returning here destroys the search, which closes the directory, and leaves *phdir as it was.
  if (found == 0) return ERROR_NO_MORE_FILES;
  *phdir = Searches().Add(*phdir, std::move(search));
  if (count != nullptr) *count = found;
  return NO_ERROR;
}

APIRET DosFindNext(HDIR hdir, FILEFINDBUF3* buffer, ULONG length, ULONG* count) {
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  const ULONG wanted = Wanted(length, count);
  if (wanted == 0) return ERROR_INVALID_PARAMETER;
  const auto search = Searches().Find(hdir);
  if (search == nullptr) return ERROR_INVALID_HANDLE;
  const ULONG found = search->Next(buffer, wanted);
  if (count != nullptr) *count = found;
  // Reaching the end keeps the handle valid until DosFindClose.
  return found == 0 ? ERROR_NO_MORE_FILES : NO_ERROR;
}

APIRET DosFindClose(HDIR hdir) { return Searches().Remove(hdir) ? NO_ERROR : ERROR_INVALID_HANDLE; }

}  // namespace os2
