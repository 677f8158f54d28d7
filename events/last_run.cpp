// The last-run file. An operation reads the whole file once and walks it in memory,
// writing back only the bytes it changes, so a store of a thousand records costs a few
// system calls per operation. The walk keeps the file's own error rule: the first read
// past the end (or failed write) stops every later step of that operation, and a read
// that fails or is skipped yields zeros.

#include "events/last_run.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/text.h"
#include "events/calendar.h"
#include "platform/os2.h"

namespace {

constexpr std::size_t kMaxName = 255;

// Serialises the operations of all threads on the file.
std::mutex StoreLock;

// The copy that KeepLastRunInMemory asks for; guarded by StoreLock.
struct TMemoryStore {
  bool InUse = false;
  bool Loaded = false;
  bool Usable = false;
  std::vector<unsigned char> Bytes;
};
TMemoryStore Memory;

using TInt32Bytes = std::array<unsigned char, 4>;

TInt32Bytes Encode(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
          static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
}

std::int32_t Decode(const unsigned char* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

// The open file, its bytes as read at the start of the operation, a position and the
// error state. Writes go to the file at once and into the copy; kept in memory, only into
// the copy, which goes back to the store at the end of the operation.
class TLastRunFile {
 public:
  explicit TLastRunFile(const std::string& name);
  ~TLastRunFile();
  TLastRunFile(const TLastRunFile&) = delete;
  TLastRunFile& operator=(const TLastRunFile&) = delete;

  // The position right after the matching name (where its value is), or none.
  std::optional<std::size_t> Lookup(const std::string& key);
  void Seek(std::size_t position) { Position = position; }
  void SeekEnd() { Position = Bytes.size(); }
  std::int32_t ReadInt32();
  void Write(const unsigned char* data, std::size_t length);

 private:
  bool Read(unsigned char* target, std::size_t length);
  bool WriteFile(const unsigned char* data, std::size_t length);
  bool Open(const std::string& name, os2::ULONG openFlags, os2::ULONG openMode);
  void ReadWhole();
  void LoadMemory(const std::string& name);

  os2::HFILE Handle = 0;
  bool IsOpen = false;
  std::vector<unsigned char> Bytes;
  std::size_t Position = 0;
  bool Failed = false;
};

constexpr os2::ULONG kMode = os2::OPEN_ACCESS_READWRITE | os2::OPEN_SHARE_DENYNONE | os2::OPEN_FLAGS_NOINHERIT;
constexpr os2::ULONG kExisting = os2::OPEN_ACTION_OPEN_IF_EXISTS | os2::OPEN_ACTION_FAIL_IF_NEW;

TLastRunFile::TLastRunFile(const std::string& name) {
  if (Memory.InUse) {
    LoadMemory(name);
    // The copy is lent to this operation (the store's lock is held) and given back after it.
    Bytes.swap(Memory.Bytes);
    Failed = !Memory.Usable;
  } else if (Open(name, kExisting, kMode)) {
    ReadWhole();
  } else if (Open(name, os2::OPEN_ACTION_REPLACE_IF_EXISTS | os2::OPEN_ACTION_CREATE_IF_NEW, kMode)) {
    const TInt32Bytes count = Encode(0);
    Write(count.data(), count.size());
  } else {
    Failed = true;
  }
}

TLastRunFile::~TLastRunFile() {
  if (Memory.InUse) {
    Memory.Bytes.swap(Bytes);
  } else if (IsOpen) {
    os2::DosClose(Handle);
  }
}

bool TLastRunFile::Open(const std::string& name, os2::ULONG openFlags, os2::ULONG openMode) {
  os2::ULONG action = 0;
  IsOpen = os2::DosOpen(name.c_str(), &Handle, &action, 0, os2::FILE_NORMAL, openFlags, openMode, nullptr) == 0;
  return IsOpen;
}

// Read-only and deny-none, so that nothing about the file changes.
void TLastRunFile::LoadMemory(const std::string& name) {
  if (Memory.Loaded) return;
  Memory.Loaded = true;
  os2::ULONG action = 0;
  const os2::APIRET rc = os2::DosOpen(name.c_str(), &Handle, &action, 0, os2::FILE_NORMAL, kExisting,
                                      os2::OPEN_ACCESS_READONLY | os2::OPEN_SHARE_DENYNONE | os2::OPEN_FLAGS_NOINHERIT,
                                      nullptr);
  if (rc == os2::NO_ERROR) {
    IsOpen = true;
    ReadWhole();
    os2::DosClose(Handle);
    IsOpen = false;
    Memory.Usable = !Failed;
    Memory.Bytes = std::move(Bytes);
    Bytes.clear();
    Failed = false;
  } else if (rc == os2::ERROR_FILE_NOT_FOUND) {
    const TInt32Bytes count = Encode(0);
    Memory.Usable = true;
    Memory.Bytes.assign(count.begin(), count.end());
  }
}

void TLastRunFile::ReadWhole() {
  os2::FILESTATUS3 info{};
  if (os2::DosQueryFileInfo(Handle, os2::FIL_STANDARD, &info, sizeof info) != 0) {
    Failed = true;
    return;
  }
  Bytes.resize(info.size);
  os2::ULONG actual = 0;
  if (!Bytes.empty() && os2::DosRead(Handle, Bytes.data(), static_cast<os2::ULONG>(Bytes.size()), &actual) != 0)
    Failed = true;
  Bytes.resize(actual);
}

bool TLastRunFile::WriteFile(const unsigned char* data, std::size_t length) {
  os2::ULONG reached = 0;
  os2::ULONG actual = 0;
  return os2::DosSetFilePtr(Handle, static_cast<os2::LONG>(Position), os2::FILE_BEGIN, &reached) == 0 &&
         os2::DosWrite(Handle, data, static_cast<os2::ULONG>(length), &actual) == 0 && actual == length;
}

bool TLastRunFile::Read(unsigned char* target, std::size_t length) {
  if (!Failed && Bytes.size() - std::min(Position, Bytes.size()) < length) Failed = true;
  if (Failed) {
    std::fill(target, target + length, 0);
    return false;
  }
  std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Position), length, target);
  Position += length;
  return true;
}

std::int32_t TLastRunFile::ReadInt32() {
  TInt32Bytes value{};
  Read(value.data(), value.size());
  return Decode(value.data());
}

void TLastRunFile::Write(const unsigned char* data, std::size_t length) {
  if (Failed) return;
  if (!Memory.InUse && !WriteFile(data, length)) {
    Failed = true;
    return;
  }
  if (Bytes.size() < Position + length) Bytes.resize(Position + length);
  std::copy_n(data, length, Bytes.begin() + static_cast<std::ptrdiff_t>(Position));
  Position += length;
}

std::optional<std::size_t> TLastRunFile::Lookup(const std::string& key) {
  Seek(0);
  const std::int32_t count = ReadInt32();
  std::array<unsigned char, kMaxName> name{};
  for (std::int32_t i = 0; i < count; ++i) {
    unsigned char length = 0;
    Read(&length, 1);
    Read(name.data(), length);
    // A record cut off by the end of the file is no match, whatever the key.
    if (Failed) return std::nullopt;
    if (key.size() == length && std::equal(key.begin(), key.end(), name.begin(),
                                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
      return Position;
    Seek(Position + 4);
  }
  return std::nullopt;
}

std::string KeyOf(std::string_view name) { return UpperCase(name.substr(0, kMaxName)); }

}  // namespace

std::int32_t GetLastRun(std::string_view name) {
  const std::lock_guard<std::mutex> hold(StoreLock);
  TLastRunFile file(SaveEvents);
  const std::optional<std::size_t> found = file.Lookup(KeyOf(name));
  if (!found) return -1;
  file.Seek(*found);
  return file.ReadInt32();
}

void SaveLastRun(std::string_view name, std::int32_t minutes) {
  const std::lock_guard<std::mutex> hold(StoreLock);
  TLastRunFile file(SaveEvents);
  const std::string key = KeyOf(name);
  const TInt32Bytes value = Encode(minutes);
  if (const std::optional<std::size_t> found = file.Lookup(key)) {
    file.Seek(*found);
    file.Write(value.data(), value.size());
    return;
  }
  std::vector<unsigned char> record;
  record.reserve(1 + key.size() + value.size());
  record.push_back(static_cast<unsigned char>(key.size()));
  record.insert(record.end(), key.begin(), key.end());
  record.insert(record.end(), value.begin(), value.end());
  file.SeekEnd();
  file.Write(record.data(), record.size());
  file.Seek(0);
  const TInt32Bytes count = Encode(Add32(file.ReadInt32(), 1));
  file.Seek(0);
  file.Write(count.data(), count.size());
}

void SetLastRunStorage(TLastRunStorage storage) {
  const std::lock_guard<std::mutex> hold(StoreLock);
  Memory = TMemoryStore{};
  Memory.InUse = storage == TLastRunStorage::Memory;
}
