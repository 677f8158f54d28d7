// The start-up check: the reports of what is missing, in the log and on standard error.

#include "core/start_check.h"

#include "log/log.h"

namespace {

void SayOnStandardError(const std::string& line) {
  os2::DosPutMessage(2, static_cast<os2::ULONG>(line.size()), line.data());
}

// The Linux limits behind the codes that a shortage of resources gives.
std::string Why(os2::APIRET rc) {
  if (rc == os2::ERROR_NOT_ENOUGH_MEMORY) {
    return "not enough memory: a limit of processes and threads (ulimit -u, the pids.max of a control group, "
           "kernel.threads-max) or of address space (ulimit -v) is reached";
  }
  if (rc == os2::ERROR_TOO_MANY_OPEN_FILES) {
    return "too many open files: the limit of descriptors (ulimit -n) is reached";
  }
  const char* meaning = os2::ErrorMeaning(rc);
  return meaning != nullptr ? meaning : "refused by the system";
}

}  // namespace

void TStartCheck::Report(const std::string& what, os2::APIRET rc, const std::string& why) {
  LogMessage({what + " # " + std::to_string(rc)}, str_Error);
  // The limits behind a code are named once; a hundred threads refused for one reason
  // need not say it a hundred times.
  const bool told = !Explained.insert(rc).second && why == Why(rc);
  SayOnStandardError("tarvonel: " + what + (told ? "" : ": " + why) + " (error " + std::to_string(rc) + ")\n");
}

void TStartCheck::Thread(const std::string& which, os2::APIRET rc) {
  ++Failures;
  Report("cannot start the " + which, rc, Why(rc));
}

void TStartCheck::Missing(const std::string& what, os2::APIRET rc) {
  ++Failures;
  Report(what, rc, Why(rc));
}

void TStartCheck::SpareDescriptors() {
  os2::ULONG limit = 0;
  const os2::ULONG spare = os2::SpareDescriptors(kSpareDescriptorsNeeded, &limit);
  if (spare >= kSpareDescriptorsNeeded) return;
  ++Failures;
  Report("too few descriptors left", os2::ERROR_TOO_MANY_OPEN_FILES,
         "only " + std::to_string(spare) + " more can be opened, and flag tests, the last-run file, the log file "
             "and started programs need " + std::to_string(kSpareDescriptorsNeeded) + " (ulimit -n is " +
             std::to_string(limit) + ")");
}

void TStartCheck::Warning(const std::string& what, os2::APIRET rc, const std::string& consequence) {
  Report(what, rc, Why(rc) + "; " + consequence);
}

void TStartCheck::SayStartEnds() const {
  SayOnStandardError("tarvonel: the daemon ends before STARTUP, with exit code " +
                     std::to_string(kStartFailedExitCode) + "\n");
}
