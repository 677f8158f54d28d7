// TMaskEvent: due when any plain file matches its pattern; the first match is named in
// the log. Nothing is moved or deleted: the event's commands are expected to.

#include "events/mask_event.h"

#include "events/file_entry.h"
#include "exec/command_list.h"
#include "log/log.h"
#include "platform/os2.h"
#include "platform/wildcard.h"

namespace {

// Test reports a match once per run: it clears Armed and then returns false until AfterExecute
// sets it again. The file found is not remembered, so one still there after the run makes the
// event due again.
constexpr os2::ULONG kPlainFiles = os2::FILE_READONLY | os2::FILE_HIDDEN | os2::FILE_SYSTEM | os2::FILE_ARCHIVED;

}  // namespace

TMaskEvent::TMaskEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
                       std::unique_ptr<TCommandList> commands, std::string mask, TNamedObjects objects)
    : TEvent(std::move(name), group, std::move(comment), priority, std::move(commands), objects),
      Mask(std::move(mask)) {}

bool TMaskEvent::Test() {
  if (!Armed) return false;
  os2::HDIR search = os2::HDIR_CREATE;
  os2::FILEFINDBUF3 found{};
  os2::ULONG count = 1;
  if (os2::DosFindFirst(Mask.c_str(), &search, kPlainFiles, &found, sizeof found, &count, os2::FIL_STANDARD) != 0)
    return false;
  // One match is enough, so the search handle is closed before anything else happens.
  os2::DosFindClose(search);
  Armed = false;
  LogMessage({Name, found.achName}, str_MaskFound);
  return true;
}

bool TMaskEvent::WokenBy(const std::string& name, os2::TFileChange change) const {
  // A folder change wakes the event whatever the name, as matching files may have come with it.
  if (change == os2::TFileChange::Folder) return true;
  return change == os2::TFileChange::Appeared && os2::WildcardMatches(std::string(EntryOf(Mask)).c_str(), name.c_str());
}

void TMaskEvent::AfterExecute() { Armed = true; }

void TMaskEvent::TakeOver(TEvent& old) {
  const auto* before = dynamic_cast<const TMaskEvent*>(&old);
  // Under a different pattern the old state says nothing about this event's files, so Armed is
  // left alone.
  if (before != nullptr && before->Mask == Mask) Armed.Share(before->Armed);
}
