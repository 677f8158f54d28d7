// TFlagEvent: the presence test of the flag file, its processing (delete a present flag,
// create an absent one) before or after the run, and the retries after a run.

#include "events/flag_event.h"

#include "events/file_entry.h"
#include "exec/command_list.h"
#include "log/log.h"
#include "platform/os2.h"

namespace {

constexpr int kAfterRunRetries = 21;
constexpr os2::ULONG kRetryPause = 100;

// Present when it opens as an existing file for reading while denying writers, so a file
// another process is still writing counts as absent. Closed at once.
bool FlagPresent(const std::string& file) {
  // Most flags are missing at most passes: one call tells that, where a failed open
  // takes two.
  if (!os2::PathExists(file.c_str())) return false;
  os2::HFILE handle = 0;
  os2::ULONG action = 0;
  if (os2::DosOpen(file.c_str(), &handle, &action, 0, os2::FILE_NORMAL,
                   os2::OPEN_ACTION_OPEN_IF_EXISTS | os2::OPEN_ACTION_FAIL_IF_NEW,
                   os2::OPEN_ACCESS_READONLY | os2::OPEN_SHARE_DENYWRITE, nullptr) != 0)
    return false;
  os2::DosClose(handle);
  return true;
}

bool DeleteFlag(const std::string& file) {
  const os2::APIRET rc = os2::DosDelete(file.c_str());
  return rc == os2::NO_ERROR || rc == os2::ERROR_FILE_NOT_FOUND;
}

// An empty new file. A flag that exists already is the state wanted, as a missing file
// is for deletion, but only when the presence test finds it: a directory or a dangling
// symbolic link of that name also "exists", and counting that as done would run the
// event again on every pass, for ever.
bool CreateFlag(const std::string& file) {
  os2::HFILE handle = 0;
  os2::ULONG action = 0;
  const os2::APIRET rc = os2::DosOpen(file.c_str(), &handle, &action, 0, os2::FILE_NORMAL,
                                      os2::OPEN_ACTION_FAIL_IF_EXISTS | os2::OPEN_ACTION_CREATE_IF_NEW,
                                      os2::OPEN_ACCESS_READONLY | os2::OPEN_SHARE_DENYWRITE, nullptr);
  if (rc == os2::NO_ERROR) os2::DosClose(handle);
  return rc == os2::NO_ERROR || (rc == os2::ERROR_FILE_EXISTS && FlagPresent(file));
}

// Reverses the flag; a processed flag arms the event again.
bool ProcessFlag(TFlagEvent& event) {
  const bool done = event.DueWhenPresent ? DeleteFlag(event.FlagFile) : CreateFlag(event.FlagFile);
  if (done) event.Armed = true;
  return done;
}

}  // namespace

TFlagEvent::TFlagEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
                       std::unique_ptr<TCommandList> commands, std::string flagFile, bool dueWhenPresent,
                       bool preProcessing, TNamedObjects objects)
    : TEvent(std::move(name), group, std::move(comment), priority, std::move(commands), objects),
      FlagFile(std::move(flagFile)),
      DueWhenPresent(dueWhenPresent),
      PreProcessing(preProcessing) {
  LogMessage({Name, PreProcessing ? "PreProcess" : "PostProcess"}, str_FlagEventModifyer);
}

bool TFlagEvent::Test() {
  if (!Armed) return false;
  if (FlagPresent(FlagFile) != DueWhenPresent) return false;
  Armed = false;
  if (!PreProcessing) return true;
  const bool processed = ProcessFlag(*this);
  LogMessage({Name}, processed ? str_FlagEvaluated : str_CantEvaluateFlag);
  return processed;
}

bool TFlagEvent::WokenBy(const std::string& name, os2::TFileChange change) const {
  if (change == os2::TFileChange::Folder) return true;
  if (name != EntryOf(FlagFile)) return false;
  // A flag that its writer closes, or whose rights change, may become present too.
  return DueWhenPresent == (change != os2::TFileChange::Vanished);
}

void TFlagEvent::AfterExecute() {
  if (PreProcessing) return;
  bool processed = ProcessFlag(*this);
  for (int retry = 1; !processed && retry <= kAfterRunRetries; ++retry) {
    LogMessage({retry, Name}, str_CantEvaluateFlagRetry);
    os2::DosSleep(kRetryPause);
    processed = ProcessFlag(*this);
  }
  LogMessage({Name}, processed ? str_FlagEvaluated : str_CantEvaluateFlag);
}

void TFlagEvent::TakeOver(TEvent& old) {
  const auto* before = dynamic_cast<const TFlagEvent*>(&old);
  if (before != nullptr && before->FlagFile == FlagFile && before->DueWhenPresent == DueWhenPresent &&
      before->PreProcessing == PreProcessing) {
    Armed.Share(before->Armed);
  }
}
