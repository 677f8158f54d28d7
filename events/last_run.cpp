// The last-run file. Each operation opens the file, locks it against the operations of
// every other process, works and closes it again, under one lock of this process. What
// the lookups learn of the record positions is kept between operations while the file
// stays as it was (see last_run_index.h), so an operation reads Count and the one record it
// needs. The file's own error rules hold: a record that runs past the end of the file
// ends the lookup (no later name is found, nothing can be appended), and a read that
// fails yields zeros. While a pass is under way the file stays open, unlocked, between
// operations; each operation of a pass first makes sure that the name still reaches the
// kept file. Kept in memory, the operations work on a copy instead (see
// last_run_copy.h), through the same code.

#include "events/last_run.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/text.h"
#include "events/calendar.h"
#include "events/last_run_copy.h"
#include "events/last_run_file.h"
#include "events/last_run_index.h"
#include "platform/thread_annotations.h"

namespace {

constexpr std::size_t kMaxName = 255;

using TInt32Bytes = std::array<unsigned char, 4>;

TInt32Bytes Encode(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
          static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
}

std::int32_t Decode(const TInt32Bytes& bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

// Serialises the operations of all threads on the file and guards the index, the copy,
// the count of passes and the kept file.
TMutex StoreLock;
TLastRunIndex Index GUARDED_BY(StoreLock);
std::optional<TLastRunCopy> Copy GUARDED_BY(StoreLock);
int Passes GUARDED_BY(StoreLock) = 0;
// While a pass is under way the file stays open between its operations, unlocked.
std::unique_ptr<TLastRunFile> Kept GUARDED_BY(StoreLock);

// The four bytes at position; 0 when they are not all there (a failed read yields zeros).
std::int32_t ReadInt32(TLastRunBytes& file, std::uint64_t position) {
  TInt32Bytes value{};
  if (file.ReadAt(position, value.data(), value.size()) != value.size()) return 0;
  return Decode(value);
}

// One operation's file with its Count read; not usable when the file cannot be opened or
// holds fewer than four bytes. A file of no bytes at all (its creator was stopped before
// it wrote Count) is taken as missing: it gets Count 0. Made and ended under StoreLock.
class TOperation {
  // Before File, which may be it.
  std::optional<TLastRunFile> OwnFile;

 public:
  TOperation() REQUIRES(StoreLock) : File(Open()) {
    if (!File.Usable()) return;
    if (File.Identity().size == 0) {
      const TInt32Bytes zero = Encode(0);
      if (!File.WriteAt(0, zero.data(), zero.size())) return;
    }
    TInt32Bytes count{};
    if (File.ReadAt(0, count.data(), count.size()) != count.size()) return;
    Count = Decode(count);
    IsUsable = true;
  }
  ~TOperation() REQUIRES(StoreLock) {
    if (!IsUsable) Index.Forget();
    if (Copy) {
      Copy->End();
    } else if (!OwnFile) {
      // The kept file stays open for the next operation of the pass; a file of its own
      // is closed, and unlocked with that.
      Kept->Unlock();
    }
  }
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

  bool Usable() const { return IsUsable; }
  TLastRunIndex::TLookup Lookup(const std::string& key) REQUIRES(StoreLock) {
    Index.Follow(File.Identity(), Count);
    return Index.Lookup(File, key);
  }

  TLastRunBytes& File;
  std::int32_t Count = 0;

 private:
  // The copy in memory; else, while a pass is under way, the kept file when it is still
  // the file of that name; else a file opened for this operation alone.
  TLastRunBytes& Open() REQUIRES(StoreLock) {
    if (Copy) {
      Copy->Begin(SaveEvents);
      return *Copy;
    }
    if (Passes == 0) return OwnFile.emplace(SaveEvents);
    if (!Kept || Kept->Name() != SaveEvents || !Kept->Relock()) {
      Kept = std::make_unique<TLastRunFile>(SaveEvents);
    }
    return *Kept;
  }

  bool IsUsable = false;
};

}  // namespace

TLastRunPass::TLastRunPass() {
  const TLock hold(StoreLock);
  ++Passes;
}

TLastRunPass::~TLastRunPass() {
  const TLock hold(StoreLock);
  if (--Passes == 0) Kept.reset();
}

namespace {

std::string KeyOf(std::string_view name) { return UpperCase(name.substr(0, kMaxName)); }

}  // namespace

std::int32_t GetLastRun(std::string_view name) {
  const TLock hold(StoreLock);
  TOperation operation;
  if (!operation.Usable()) return -1;
  const TLastRunIndex::TLookup found = operation.Lookup(KeyOf(name));
  if (!found.Value) return -1;
  if (found.Stored) return Decode(*found.Stored);
  return ReadInt32(operation.File, *found.Value);
}

void SaveLastRun(std::string_view name, std::int32_t minutes) {
  const TLock hold(StoreLock);
  TOperation operation;
  if (!operation.Usable()) return;
  const std::string key = KeyOf(name);
  const TInt32Bytes value = Encode(minutes);
  const TLastRunIndex::TLookup found = operation.Lookup(key);
  TLastRunBytes& file = operation.File;
  if (found.Value) {
    file.WriteAt(*found.Value, value.data(), value.size());
    Index.Written(file.Identity());
    return;
  }
  if (!found.End) return;
  // Right after the last counted record: whatever lies beyond it (a record written by a
  // process stopped before it could count it) is written over, never counted twice.
  std::vector<unsigned char> record;
  record.reserve(1 + key.size() + value.size());
  record.push_back(static_cast<unsigned char>(key.size()));
  record.insert(record.end(), key.begin(), key.end());
  record.insert(record.end(), value.begin(), value.end());
  if (!file.WriteAt(*found.End, record.data(), record.size())) {
    Index.Forget();
    return;
  }
  const std::int32_t count = Add32(ReadInt32(file, 0), 1);
  const TInt32Bytes countBytes = Encode(count);
  if (!file.WriteAt(0, countBytes.data(), countBytes.size())) {
    Index.Forget();
    return;
  }
  Index.Appended(file.Identity(), key, *found.End, count);
}

void SetLastRunStorage(TLastRunStorage storage) {
  const TLock hold(StoreLock);
  Index.Forget();
  Kept.reset();
  Copy.reset();
  if (storage == TLastRunStorage::Memory) Copy.emplace();
}

TLastRunCopyState LastRunCopyState() {
  const TLock hold(StoreLock);
  return Copy ? Copy->Found() : TLastRunCopyState{};
}
