// The index of the last-run file's records: learnt by walking the counted records block by
// block, checked against the file at every use.

#include "events/last_run_index.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 65536;
// A damaged or hostile file may hold millions of names; beyond this many the rest is
// walked by every lookup that needs it, as the file's own lookup does, and memory stays
// small. No events file holds that many time events.
constexpr std::size_t kMaxNames = 100000;
constexpr std::size_t kValueSize = 4;
constexpr std::size_t kLongestName = 255;  // a length byte

}  // namespace

void TLastRunIndex::Follow(const os2::FILEIDENTITY& state, std::int32_t count) {
  if (Known && SameState(state, State) && count == Count) return;
  Restart();
  Known = true;
  State = state;
  Count = count;
}

void TLastRunIndex::Forget() {
  Restart();
  Known = false;
}

void TLastRunIndex::Restart() {
  Values.clear();
  Learnt = TCursor{};
}

TLastRunIndex::TLookup TLastRunIndex::Lookup(TLastRunBytes& file, const std::string& key) {
  if (const auto found = Values.find(key); found != Values.end()) {
    TLookup lookup{found->second, std::nullopt, std::nullopt};
    if (Holds(file, key, found->second, &lookup.Stored)) return lookup;
    Restart();
  }
  return Walk(file, key);
}

bool TLastRunIndex::Holds(TLastRunBytes& file, const std::string& key, std::uint64_t value,
                          std::optional<std::array<unsigned char, 4>>* stored) {
  // The record with its value in one read: a lookup of the time watcher then reads the
  // file twice, for Count and for this.
  const std::uint64_t start = value - 1 - key.size();
  std::array<unsigned char, 1 + kLongestName + kValueSize> record;
  const std::size_t length = 1 + key.size() + kValueSize;
  const std::size_t got = file.ReadAt(start, record.data(), length);
  if (got < 1 + key.size()) return false;
  if (record[0] != key.size() || std::string_view(reinterpret_cast<const char*>(record.data() + 1), key.size()) != key) {
    return false;
  }
  if (got == length) {
    std::array<unsigned char, kValueSize> bytes;
    std::copy(record.begin() + 1 + key.size(), record.begin() + length, bytes.begin());
    *stored = bytes;
  }
  return true;
}

// Walks on from the last record learnt. Records are learnt while there is room; past that
// the walk goes on for this lookup only.
TLastRunIndex::TLookup TLastRunIndex::Walk(TLastRunBytes& file, const std::string& key) {
  TCursor at = Learnt;
  bool learning = true;
  std::vector<unsigned char> block;
  std::uint64_t blockStart = 0;
  while (at.Records < Count && !at.Failed) {
    // The length byte and the name must lie in the block; otherwise read on from the
    // record. A record cut off by the end of the file is no match, whatever the key.
    const auto inBlock = [&](std::uint64_t end) { return at.Next >= blockStart && end <= blockStart + block.size(); };
    if (!inBlock(at.Next + 1) || !inBlock(at.Next + 1 + block[at.Next - blockStart])) {
      block.resize(kBlockSize);
      block.resize(file.ReadAt(at.Next, block.data(), block.size()));
      blockStart = at.Next;
      if (block.empty() || block.size() < 1u + block[0]) {
        at.Failed = true;
        break;
      }
    }
    const unsigned char* record = block.data() + (at.Next - blockStart);
    const std::string_view name(reinterpret_cast<const char*>(record + 1), record[0]);
    const std::uint64_t value = at.Next + 1 + name.size();
    ++at.Records;
    at.Next = value + kValueSize;
    learning = learning && (Values.size() < kMaxNames || Values.count(std::string(name)) != 0);
    if (learning) {
      Values.try_emplace(std::string(name), value);  // the first record of a name counts
      Learnt = at;
    }
    if (name == key) {
      TLookup lookup{value, std::nullopt, std::nullopt};
      if (value + kValueSize <= blockStart + block.size()) {
        std::array<unsigned char, kValueSize> bytes;
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(value - blockStart), kValueSize, bytes.begin());
        lookup.Stored = bytes;
      }
      return lookup;
    }
  }
  if (learning) Learnt = at;
  if (at.Failed) return {};
  return {std::nullopt, at.Next, std::nullopt};
}

void TLastRunIndex::Appended(const os2::FILEIDENTITY& state, const std::string& key, std::uint64_t position,
                             std::int32_t count) {
  const bool followsOn = Learnt.Records == Count && !Learnt.Failed && Learnt.Next == position &&
                         std::int64_t{count} == std::int64_t{Count} + 1 && Values.size() < kMaxNames;
  State = state;
  Count = count;
  if (!followsOn) {
    Restart();
    return;
  }
  const std::uint64_t value = position + 1 + key.size();
  Values.try_emplace(key, value);
  ++Learnt.Records;
  Learnt.Next = value + kValueSize;
}
