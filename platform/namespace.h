#pragma once
// The namespace of named objects of this process: its directory under /dev/shm, the
// shared table mapped from it, this process's slot in the table with its liveness lock,
// and the table lock. Attached at the first semaphore call, detached at exit (the last
// process to leave removes the directory).
// Thread-safe: every function may be called from any thread.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/os2.h"
#include "platform/sem_table.h"
#include "platform/thread_annotations.h"

namespace os2::sem {

// To the lock analysis the namespace is its table lock.
class CAPABILITY("table lock") Namespace {
 public:
  // The attached namespace, or null with *rc saying why it cannot be used (an invalid
  // TARVONEL_NAMESPACE, a directory or file that is not safely ours, a table of another
  // layout that live processes use).
  static Namespace* Get(APIRET* rc);
  // False once the table mapped here is no longer the file linked at the namespace's path
  // (the directory removed, or removed and made afresh by another process).
  bool StillLinked() const;

  Table table;
  std::uint32_t Slot() const { return ProcessIndex; }
  // The calling thread, unique across every process of the namespace.
  std::uint64_t ThreadToken() const;
  // True while the process in `slot` holds its byte of the live file.
  bool ProcessAlive(std::uint32_t slot) const;
  std::string Directory() const { return DirPath; }
  int TableFileDescriptor() const { return TableFd; }

  void LockTable() ACQUIRE();
  void UnlockTable() RELEASE();

 private:
  friend class Attacher;
  std::uint32_t ProcessIndex = 0;
  std::uint64_t Nonce = 0;
  int DirFd = -1;
  int TableFd = -1;
  int LiveFd = -1;
  std::string DirPath;
};

// Holds the table lock for a scope. A holder that died leaves the lock to the next one,
// which rebuilds what the dead holder may have left half done.
class SCOPED_CAPABILITY TableLock {
 public:
  explicit TableLock(Namespace& ns) ACQUIRE(ns) : Ns(ns) { Ns.LockTable(); }
  ~TableLock() RELEASE() { Ns.UnlockTable(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  Namespace& Ns;
};

// The namespace's directory, /dev/shm/tarvonel[.NAME]-UID; "" when TARVONEL_NAMESPACE is
// not a valid name.
std::string DirectoryPath();
// Owned by this user, and neither group nor others may do anything with it.
bool OwnedPrivately(const struct stat& st);
// A table of this build's layout, finished by its creator.
bool SameLayout(const Header& header);
// One line on standard error about a namespace that cannot be used; the same line once.
void Complain(const std::string& what, const std::string& path);

// Initialises a robust, process-shared mutex in the table.
void InitSharedMutex(pthread_mutex_t* mutex);

// Ends a mutex of the table that nobody holds.
void DestroySharedMutex(pthread_mutex_t* mutex);

}  // namespace os2::sem
