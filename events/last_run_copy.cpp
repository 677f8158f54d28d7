// The copy of the last-run file: pages of the file kept as they were first read, the
// copy's own writes on top.

#include "events/last_run_copy.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kPageSize = 4096;
// 16 MiB of pages that were only read; a file the daemon's own lookups walk further than
// that is damaged or hostile, and its further pages are read again when needed.
constexpr std::size_t kMaxKeptPages = 4096;
constexpr os2::ULONG kReadMode = os2::OPEN_ACCESS_READONLY | os2::OPEN_SHARE_DENYNONE | os2::OPEN_FLAGS_NOINHERIT;
// The file's own positions end where a 32-bit file pointer does.
constexpr std::uint64_t kLastPosition = static_cast<std::uint64_t>(std::numeric_limits<os2::LONG>::max());

}  // namespace

TLastRunCopy::~TLastRunCopy() {
  if (HasFile) os2::DosClose(Handle);
}

void TLastRunCopy::Open(const std::string& name) {
  Opened = true;
  os2::ULONG action = 0;
  const os2::APIRET rc =
      os2::DosOpen(name.c_str(), &Handle, &action, 0, os2::FILE_NORMAL,
                   os2::OPEN_ACTION_OPEN_IF_EXISTS | os2::OPEN_ACTION_FAIL_IF_NEW, kReadMode, nullptr);
  if (rc == os2::ERROR_FILE_NOT_FOUND) {
    Readable = true;
    FoundState = {TLastRunCopyState::Missing, rc};
    return;
  }
  FoundState = {TLastRunCopyState::Unusable, rc};
  if (rc != os2::NO_ERROR) return;
  HasFile = true;
  os2::ULONG type = 0;
  os2::ULONG attribute = 0;
  const os2::APIRET typeRc = os2::DosQueryHType(Handle, &type, &attribute);
  if (typeRc != os2::NO_ERROR || type != os2::HANDTYPE_FILE) {
    FoundState.Error = typeRc != os2::NO_ERROR ? typeRc : os2::ERROR_ACCESS_DENIED;
    return;
  }
  Readable = true;
}

// NOTE: the daemon's operations take an exclusive lock, which Linux grants only on a
// descriptor open for writing. The copy's descriptor is read-only, so that a last-run file
// the user may only read can be looked at, and it takes a shared lock: that excludes the
// daemon's operations as theirs exclude each other, so no read sees half of one. It is
// taken only when an operation has to read from the file, and held to the operation's end.
os2::APIRET TLastRunCopy::Lock() {
  if (Locked) return os2::NO_ERROR;
  const os2::APIRET rc =
      os2::DosSetFileLocks(Handle, nullptr, &kLastRunLockRange, os2::SEM_INDEFINITE_WAIT, os2::LOCK_SHARED);
  Locked = rc == os2::NO_ERROR;
  return rc;
}

void TLastRunCopy::Begin(const std::string& name) {
  if (!Opened) Open(name);
  if (!Readable) return;
  // The copy's size is the file's as the first operation found it.
  if (HasFile && !Sized) {
    os2::APIRET rc = Lock();
    if (rc == os2::NO_ERROR) rc = os2::QueryFileIdentity(Handle, &State);
    if (rc != os2::NO_ERROR) {
      FoundState.Error = rc;
      return;
    }
    FoundState = {TLastRunCopyState::Read, os2::NO_ERROR};
    FileSize = State.size;
    Sized = true;
  }
  InOperation = true;
}

void TLastRunCopy::End() {
  if (Locked) os2::DosSetFileLocks(Handle, &kLastRunLockRange, nullptr, os2::SEM_INDEFINITE_WAIT, 0);
  Locked = false;
  InOperation = false;
}

// Beyond the file's end the page is zeros, as the gap before a write past the end is.
bool TLastRunCopy::Load(std::uint64_t number, TPage& page) {
  page.assign(kPageSize, 0);
  const std::uint64_t start = number * kPageSize;
  if (!HasFile || start >= FileSize) return true;
  if (Lock() != os2::NO_ERROR) return false;
  os2::ULONG reached = 0;
  os2::ULONG actual = 0;
  return os2::DosSetFilePtr(Handle, static_cast<os2::LONG>(start), os2::FILE_BEGIN, &reached) == 0 &&
         os2::DosRead(Handle, page.data(), static_cast<os2::ULONG>(kPageSize), &actual) == 0;
}

const TLastRunCopy::TPage* TLastRunCopy::PageToRead(std::uint64_t number) {
  if (const auto kept = Pages.find(number); kept != Pages.end()) return &kept->second;
  if (Pages.size() >= kMaxKeptPages) return Load(number, Passing) ? &Passing : nullptr;
  TPage page;
  if (!Load(number, page)) return nullptr;
  return &Pages.emplace(number, std::move(page)).first->second;
}

TLastRunCopy::TPage* TLastRunCopy::PageToWrite(std::uint64_t number) {
  if (const auto kept = Pages.find(number); kept != Pages.end()) return &kept->second;
  TPage page;
  if (!Load(number, page)) return nullptr;
  return &Pages.emplace(number, std::move(page)).first->second;
}

std::size_t TLastRunCopy::ReadAt(std::uint64_t position, unsigned char* target, std::size_t length) {
  if (!InOperation || position > kLastPosition || position >= State.size) return 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, State.size - position));
  std::size_t done = 0;
  while (done < wanted) {
    const std::uint64_t at = position + done;
    const TPage* page = PageToRead(at / kPageSize);
    if (page == nullptr) break;
    const std::size_t offset = static_cast<std::size_t>(at % kPageSize);
    const std::size_t part = std::min(wanted - done, kPageSize - offset);
    std::memcpy(target + done, page->data() + offset, part);
    done += part;
  }
  return done;
}

bool TLastRunCopy::WriteAt(std::uint64_t position, const unsigned char* data, std::size_t length) {
  if (!InOperation || position > kLastPosition) return false;
  std::size_t done = 0;
  while (done < length) {
    const std::uint64_t at = position + done;
    TPage* page = PageToWrite(at / kPageSize);
    if (page == nullptr) return false;
    const std::size_t offset = static_cast<std::size_t>(at % kPageSize);
    const std::size_t part = std::min(length - done, kPageSize - offset);
    std::memcpy(page->data() + offset, data + done, part);
    done += part;
  }
  State.size = std::max<std::uint64_t>(State.size, position + length);
  return true;
}
