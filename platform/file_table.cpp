// The table behind file handles.

#include "platform/file_table.h"

#include <unistd.h>

#include <unordered_map>

#include "platform/no_destructor.h"
#include "platform/thread_annotations.h"

namespace os2::internal {
namespace {

struct FileTable {
  TMutex Lock;
  std::unordered_map<HFILE, std::shared_ptr<OpenFile>> Files GUARDED_BY(Lock);
  HFILE LastHandle GUARDED_BY(Lock) = 0;
};

FileTable& Table() {
  static NoDestructor<FileTable> table;
  return *table;
}

}  // namespace

// NOTE: close is not retried on EINTR: on Linux the descriptor is gone either way.
OpenFile::~OpenFile() { close(Fd); }

HFILE AddOpenFile(int fd, bool regular) {
  auto file = std::make_shared<OpenFile>(fd, regular);
  FileTable& table = Table();
  TLock guard(table.Lock);
  do {
    ++table.LastHandle;
  } while (table.LastHandle == 0 || table.Files.count(table.LastHandle) != 0);
  table.Files[table.LastHandle] = std::move(file);
  return table.LastHandle;
}

std::shared_ptr<OpenFile> FindOpenFile(HFILE handle) {
  FileTable& table = Table();
  TLock guard(table.Lock);
  const auto found = table.Files.find(handle);
  return found == table.Files.end() ? nullptr : found->second;
}

bool RemoveOpenFile(HFILE handle) {
  std::shared_ptr<OpenFile> removed;  // closed after the lock is given back
  FileTable& table = Table();
  TLock guard(table.Lock);
  const auto found = table.Files.find(handle);
  if (found == table.Files.end()) return false;
  removed = std::move(found->second);
  table.Files.erase(found);
  return true;
}

}  // namespace os2::internal
