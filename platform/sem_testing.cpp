// Test hooks of the named objects.

#include "platform/sem_testing.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/sem_objects.h"
#include "platform/thread_annotations.h"

namespace os2::sem_testing {

// These hooks let tests look into the shared table and disturb it. Those that need the namespace
// get it through Namespace::Get and, when that gives null, answer an error text, an empty string
// or 0. The two muxwait hooks only touch counters of this process.
std::string CheckNamedObjectTable() {
  APIRET rc = NO_ERROR;
  sem::Namespace* ns = sem::Namespace::Get(&rc);
  if (ns == nullptr) return "the namespace cannot be attached: error " + std::to_string(rc);
  sem::TableLock lock(*ns);
  return sem::CheckTable(*ns);
}

std::string NamespaceDirectory() {
  APIRET rc = NO_ERROR;
  sem::Namespace* ns = sem::Namespace::Get(&rc);
  return ns == nullptr ? std::string() : ns->Directory();
}

std::uint64_t NamespaceMemoryBytes() {
  APIRET rc = NO_ERROR;
  sem::Namespace* ns = sem::Namespace::Get(&rc);
  struct stat st {};
  if (ns == nullptr || fstat(ns->TableFileDescriptor(), &st) != 0) return 0;
  // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are
  // 4096 bytes; holes in the file add nothing.
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

std::uint32_t TableRecoveries() {
  APIRET rc = NO_ERROR;
  sem::Namespace* ns = sem::Namespace::Get(&rc);
  return ns == nullptr ? 0 : ns->table.header().recoveries.load();
}



// It ends the process holding the lock, on purpose, which the lock analysis would refuse.
void DieHoldingTheTableLock() NO_THREAD_SAFETY_ANALYSIS {
  APIRET rc = NO_ERROR;
  sem::Namespace* ns = sem::Namespace::Get(&rc);
  if (ns != nullptr) {
    ns->LockTable();
    // A handle count raised without its handle record, as a death inside NewHandle leaves it.
    sem::Header& header = ns->table.header();
    for (std::uint32_t i = 0; i < header.objectHighWater.load(); ++i) {
      sem::Object& object = ns->table.object(i);
      if ((object.gen.load() & 1) != 0) {
        object.handles.fetch_add(1);
        break;
      }
    }
  }
  _exit(9);
}

}  // namespace os2::sem_testing
