// tavcheck: checks an events file without side effects, explains each event, shows when
// the time events run and, with --status, what the daemon is doing.
// Exit code 0 when the file loads, 1 when it does not, 2 when it cannot be read or for a
// bad command line (the usage on standard error), 3 for warnings with --strict; with
// --expect-daemon only 0 when a daemon runs and answers, 4 when none does and 5 when it
// does not answer; with --reload also the daemon's answer (reload.h).

#include <string>
#include <vector>

#include "base/output_settings.h"
#include "base/watch_mode.h"
#include "platform/os2.h"
#include "status/check.h"
#include "tavcheck/options.h"
#include "tavcheck/reload.h"

namespace {

void Write(os2::ULONG handle, const std::string& text) {
  os2::DosPutMessage(handle, static_cast<os2::ULONG>(text.size()), text.data());
}

int BadCommandLine(const std::string& why) {
  Write(2, "tavcheck: " + why + "\n" + kCheckUsage);
  return kExitCannotRead;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<TCheckOptions> options = ParseCheckOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) return BadCommandLine(error);
  if (options->Help) {
    Write(1, kCheckUsage);
    return 0;
  }
  // The daemon's language and encoding for its messages, and how it watches files; a value
  // it would refuse is refused.
  if (!ReadOutputEnvironment() || !ReadWatchMode()) return kExitCannotRead;
  // Says why an invalid namespace name cannot be looked at; the status then shows the code.
  if (options->Status) os2::CheckNamespaceVariable("tavcheck");
  const std::optional<TCheckReport> report = RunCheck(*options, &error);
  if (!report) return BadCommandLine(error);
  if (options->Reload) {
    // The report only when the file does not pass: the reload then does not happen.
    if (const int code = ExitCodeOf(*report); code != kExitLoaded) {
      if (report->File.ReadError != os2::NO_ERROR) Write(2, "tavcheck: " + CannotReadText(report->File) + "\n");
      Write(2, TextReport(*report) + "tavcheck: the events file did not pass; the daemon was not asked to reload\n");
      return code;
    }
    std::string said;
    const int code = RequestReload(&said);
    Write(code == kExitLoaded ? 1 : 2, said + "\n");
    return code;
  }
  if (options->Json) {
    Write(1, JsonReport(*report));
  } else {
    if (report->File.ReadError != os2::NO_ERROR) Write(2, "tavcheck: " + CannotReadText(report->File) + "\n");
    Write(1, TextReport(*report));
  }
  return ExitCodeOf(*report);
}
