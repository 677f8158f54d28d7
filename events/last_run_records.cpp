// The record code of the last-run store: one operation's bytes with their Count read,
// lookups through the index, updates in place and appends with the count rewritten.

#include "events/last_run_records.h"

#include <array>
#include <string>
#include <vector>

#include "base/text.h"
#include "events/calendar.h"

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

// The four bytes at position; 0 when they are not all there (a failed read yields zeros).
std::int32_t ReadInt32(TLastRunBytes& file, std::uint64_t position) {
  TInt32Bytes value{};
  if (file.ReadAt(position, value.data(), value.size()) != value.size()) return 0;
  return Decode(value);
}

std::string KeyOf(std::string_view name) { return UpperCase(name.substr(0, kMaxName)); }

}  // namespace

// One operation's bytes with their Count read; not usable when they cannot be opened or
// hold fewer than four bytes. A file of no bytes at all (its creator was stopped before it
// wrote Count) is taken as missing: it gets Count 0. Lives with the store's lock held: its
// constructor requires it of the caller; the analysis cannot tie Store to the store whose
// lock the caller holds, so the members that reach Store's state are not checked again.
class TLastRunOperation {
 public:
  explicit TLastRunOperation(TLastRunRecords& store) REQUIRES(store.Lock)
      : Store(store), File(store.BeginOperation()) {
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
  ~TLastRunOperation() NO_THREAD_SAFETY_ANALYSIS {
    if (!IsUsable) Store.Index.Forget();
    Store.EndOperation();
  }
  TLastRunOperation(const TLastRunOperation&) = delete;
  TLastRunOperation& operator=(const TLastRunOperation&) = delete;

  bool Usable() const { return IsUsable; }
  TLastRunIndex::TLookup Lookup(const std::string& key) NO_THREAD_SAFETY_ANALYSIS {
    Store.Index.Follow(File.Identity(), Count);
    return Store.Index.Lookup(File, key);
  }
  TLastRunIndex& Index() NO_THREAD_SAFETY_ANALYSIS { return Store.Index; }

  TLastRunRecords& Store;
  TLastRunBytes& File;
  std::int32_t Count = 0;

 private:
  bool IsUsable = false;
};

std::int32_t TLastRunRecords::GetLastRun(std::string_view name) {
  const TLock hold(Lock);
  TLastRunOperation operation(*this);
  if (!operation.Usable()) return -1;
  const TLastRunIndex::TLookup found = operation.Lookup(KeyOf(name));
  if (!found.Value) return -1;
  if (found.Stored) return Decode(*found.Stored);
  return ReadInt32(operation.File, *found.Value);
}

void TLastRunRecords::SaveLastRun(std::string_view name, std::int32_t minutes) {
  const TLock hold(Lock);
  TLastRunOperation operation(*this);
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
