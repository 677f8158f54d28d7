// The registry of the event semaphores of the SEMAPHORE commands: entries sorted by their
// key (the trimmed, upper-cased name) and found by binary search. One mutex keeps the
// operations apart; a wait takes its own reference to the semaphore and waits without
// the mutex, so a CLOSE meanwhile only drops the entry and the semaphore is closed when
// the wait has ended.

#include "exec/sem_registry.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "os/semaphore.h"
#include "platform/thread_annotations.h"

class TSemRegistry {
 public:
  std::int32_t Create(std::string_view name) { return Add(name, false); }
  std::int32_t Open(std::string_view name) { return Add(name, true); }

  std::int32_t Close(std::string_view name) {
    // Declared before the lock, so the semaphore is closed after the lock is released.
    std::shared_ptr<TEventSem> closed;
    TLock hold(Lock);
    const auto entry = Find(Key(name));
    if (entry == Entries.end()) return kSemNotRegistered;
    closed = std::move(entry->Sem);
    Entries.erase(entry);
    return 0;
  }

  // POST and RESET succeed whatever the OS says (already posted, already reset).
  std::int32_t Post(std::string_view name) {
    const auto sem = Lookup(name);
    if (!sem) return kSemNotRegistered;
    sem->Post();
    return 0;
  }

  std::int32_t Reset(std::string_view name) {
    const auto sem = Lookup(name);
    if (!sem) return kSemNotRegistered;
    sem->Reset();
    return 0;
  }

  std::int32_t Wait(std::string_view name, std::int32_t timeout) {
    const auto sem = Lookup(name);
    if (!sem) return kSemNotRegistered;
    return static_cast<std::int32_t>(sem->Wait(static_cast<os2::ULONG>(timeout)));
  }

 private:
  struct TEntry {
    std::string Key;
    std::shared_ptr<TEventSem> Sem;
  };

  static std::string Key(std::string_view name) { return UpperCase(Trim(name)); }

  // The first entry whose key is not below key: where key is, or where it belongs.
  std::vector<TEntry>::iterator LowerBound(const std::string& key) REQUIRES(Lock) {
    return std::lower_bound(Entries.begin(), Entries.end(), key,
                            [](const TEntry& entry, const std::string& k) { return entry.Key < k; });
  }

  std::vector<TEntry>::iterator Find(const std::string& key) REQUIRES(Lock) {
    const auto at = LowerBound(key);
    return at != Entries.end() && at->Key == key ? at : Entries.end();
  }

  std::shared_ptr<TEventSem> Lookup(std::string_view name) {
    TLock hold(Lock);
    const auto entry = Find(Key(name));
    return entry == Entries.end() ? nullptr : entry->Sem;
  }

  std::int32_t Add(std::string_view name, bool open) {
    const std::string key = Key(name);
    // An empty name would make an unnamed semaphore that nothing else could reach.
    if (key.empty()) return static_cast<std::int32_t>(os2::ERROR_INVALID_NAME);
    TLock hold(Lock);
    const auto at = LowerBound(key);
    if (at != Entries.end() && at->Key == key) return kSemAlreadyRegistered;
    auto sem = std::make_shared<TEventSem>();
    const os2::APIRET rc = open ? sem->Open(key) : sem->Create(key, 0, false);
    if (rc != os2::NO_ERROR) return static_cast<std::int32_t>(rc);
    Entries.insert(at, TEntry{key, std::move(sem)});
    return 0;
  }

  TMutex Lock;
  std::vector<TEntry> Entries GUARDED_BY(Lock);  // sorted by Key, byte-wise
};

// No lock: created and destroyed by the main thread while no command block runs; the
// threads that run blocks are started after the creation, which publishes both.
TSemRegistry* SemRegistry = nullptr;

namespace {
std::unique_ptr<TSemRegistry> RegistryOwner;
}

void CreateSemRegistry() {
  RegistryOwner = std::make_unique<TSemRegistry>();
  SemRegistry = RegistryOwner.get();
}

void DestroySemRegistry() {
  SemRegistry = nullptr;
  RegistryOwner.reset();
}

// Without a registry (never created, or already destroyed) no name is registered.
std::int32_t CreateSem(std::string_view name) { return SemRegistry ? SemRegistry->Create(name) : kSemNotRegistered; }
std::int32_t OpenSem(std::string_view name) { return SemRegistry ? SemRegistry->Open(name) : kSemNotRegistered; }
std::int32_t CloseSem(std::string_view name) { return SemRegistry ? SemRegistry->Close(name) : kSemNotRegistered; }
std::int32_t PostSem(std::string_view name) { return SemRegistry ? SemRegistry->Post(name) : kSemNotRegistered; }
std::int32_t ResetSem(std::string_view name) { return SemRegistry ? SemRegistry->Reset(name) : kSemNotRegistered; }
std::int32_t WaitSem(std::string_view name, std::int32_t timeout) {
  return SemRegistry ? SemRegistry->Wait(name, timeout) : kSemNotRegistered;
}
