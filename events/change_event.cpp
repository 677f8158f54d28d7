// TChangeEvent: the file's stamp is read at construction and at every test; a different
// last-write (or last-access) time makes the event due once. A file that cannot be
// opened is reported and counts as a zero stamp.

#include "events/change_event.h"

#include "events/file_entry.h"
#include "exec/command_list.h"
#include "log/log.h"
#include "platform/time_arithmetic.h"

namespace {

// Detects a change by comparing a fresh stamp of the file with the remembered one. ReadStamp
// serves both the constructor, which sets the first reference, and Test, which replaces it on a
// difference; TakeOver can put an older reference in its place. Since failures give a zero stamp,
// a file that vanishes or appears counts as changed too. A failed open is logged at every call, so
// a missing file is reported at each test.
os2::FILESTATUS3 ReadStamp(const std::string& file, const std::string& eventName) {
  os2::FILESTATUS3 stamp{};
  os2::HFILE handle = 0;
  os2::ULONG action = 0;
  if (os2::DosOpen(file.c_str(), &handle, &action, 0, os2::FILE_NORMAL,
                   os2::OPEN_ACTION_OPEN_IF_EXISTS | os2::OPEN_ACTION_FAIL_IF_NEW,
                   os2::OPEN_ACCESS_READONLY | os2::OPEN_SHARE_DENYNONE | os2::OPEN_FLAGS_NOINHERIT,
                   nullptr) != 0) {
    LogMessage({file, eventName}, str_ErrorOpeningFileInEvent);
    return stamp;
  }
  // A failed query must not leave a half-filled stamp behind, which could pass for a change; the
  // handle is closed either way.
  if (os2::DosQueryFileInfo(handle, os2::FIL_STANDARD, &stamp, sizeof stamp) != 0) stamp = {};
  os2::DosClose(handle);
  return stamp;
}

}  // namespace

TChangeEvent::TChangeEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
                           std::unique_ptr<TCommandList> commands, std::string watchedFile, bool watchAccess, TNamedObjects objects)
    : TEvent(std::move(name), group, std::move(comment), priority, std::move(commands), objects),
      WatchedFile(std::move(watchedFile)),
      WatchAccess(watchAccess) {
  // Name is the base class's member here; the parameter name has already been moved from.
  Stamp = ReadStamp(WatchedFile, Name);
}

bool TChangeEvent::WokenBy(const std::string& name, os2::TFileChange change) const {
  return change == os2::TFileChange::Folder || name == EntryOf(WatchedFile);
}

bool TChangeEvent::Test() {
  const os2::FILESTATUS3 current = ReadStamp(WatchedFile, Name);
  const bool changed = WatchAccess ? !os2::SameTime(current.lastAccess, Stamp.lastAccess)
                                   : !os2::SameTime(current.lastWrite, Stamp.lastWrite);
  // The reference moves only when the watched time differs, which is what makes one change due
  // once.
  if (changed) Stamp = current;
  return changed;
}

void TChangeEvent::TakeOver(TEvent& old) {
  const auto* before = dynamic_cast<const TChangeEvent*>(&old);
  // With another type, path or mode the old stamp would be no fair reference, so the one read at
  // construction stays.
  if (before != nullptr && before->WatchedFile == WatchedFile && before->WatchAccess == WatchAccess) {
    Stamp = before->Stamp;
  }
}
