// The failure hook: its environment, and its start without a wait.

#include "exec/failure_hook.h"

#include <array>
#include <cstring>

#include "log/log.h"
#include "os/command_processor.h"
#include "platform/os2.h"

namespace {

constexpr std::array<std::string_view, 5> kRunVariables = {
    "TARVONEL_EVENT", "TARVONEL_GROUP", "TARVONEL_TRIGGER", "TARVONEL_FAILED_COMMAND", "TARVONEL_EXIT_STATUS"};

// Whether entry ("NAME=value") sets one of the variables that the run's own replace.
bool IsRunVariable(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  for (const std::string_view variable : kRunVariables) {
    if (name == variable) return true;
  }
  return false;
}

void Append(std::string& block, std::string_view name, std::string_view value) {
  block += name;
  block += '=';
  block += value;
  block += '\0';
}

}  // namespace

std::string FailureHookEnvironment(const char* environment, const TFailedRun& run) {
  std::string block;
  if (environment != nullptr) {
    for (const char* entry = environment; *entry != '\0'; entry += std::strlen(entry) + 1) {
      const std::string_view text(entry);
      if (IsRunVariable(text)) continue;
      block += text;
      block += '\0';
    }
  }
  Append(block, kRunVariables[0], run.Event);
  Append(block, kRunVariables[1], std::to_string(run.Group));
  Append(block, kRunVariables[2], run.Trigger);
  Append(block, kRunVariables[3], run.Failed.Text);
  Append(block, kRunVariables[4], std::to_string(run.Failed.Code));
  block += '\0';
  return block;
}

void StartFailureHook(const std::string& command, const TFailedRun& run) {
  const std::string environment = FailureHookEnvironment(os2::DosEnvironmentBlock(), run);
  const std::string program = CommandProcessor();
  const os2::APIRET rc = StartDetached(program, "/c" + command, environment.c_str());
  if (rc != os2::NO_ERROR) LogNotStarted(program, rc);
}
