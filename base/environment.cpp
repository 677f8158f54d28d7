// The settings that the environment may change. An absent or empty variable changes
// nothing; a value that does not fit is ignored without a message.

#include "base/environment.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/number.h"
#include "base/settings.h"
#include "base/text.h"
#include "platform/os2.h"

namespace {

constexpr std::string_view kSeverities = "!#%*+:";

// The value of the variable, or empty when it is absent.
std::string_view Variable(const char* name) {
  const char* value = os2::ScanEnvNoCase(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// Only severity characters count; a value without any leaves the set as it is.
void ApplySeverities(std::string_view value, TCharSet& set) {
  TCharSet chosen;
  for (char c : value) {
    if (kSeverities.find(c) != std::string_view::npos) chosen.set(static_cast<unsigned char>(c));
  }
  if (chosen.any()) set = chosen;
}

}  // namespace

void ReadEnvironment() {
  if (const std::string_view value = Variable("Treshold"); !value.empty()) {
    std::int32_t number = 0;
    if (ParseNumber(value, number)) Treshold = number;
  }
  if (const std::string_view value = Variable("SaveEvents"); !value.empty()) {
    SaveEvents = std::string(value.substr(0, kShortStringMax));
  }
  if (const std::string_view value = Variable("DefaultFlagMode"); !value.empty()) {
    PreProcess = UpperCase(value) == "PREPROCESS";
  }
  if (const std::string_view value = Variable("ScreenOut"); !value.empty()) ApplySeverities(value, ScreenOut);
  if (const std::string_view value = Variable("LogOut"); !value.empty()) ApplySeverities(value, LogOut);
}

const char* TarvonelVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool RefuseValue(const char* name, const char* value, const char* known) {
  os2::WriteStandardError(std::string("tarvonel: ") + name + "=\"" + value + "\" is not known; use " + known + "\n");
  return false;
}

int ChosenWord(const char* name, std::initializer_list<const char*> words) {
  const char* value = TarvonelVariable(name);
  if (value == nullptr) return 0;
  int index = 0;
  std::string known;
  for (const char* word : words) {
    if (SameNoCase(value, word)) return index;
    known += (index == 0 ? "" : " or ") + std::string(word);
    ++index;
  }
  RefuseValue(name, value, known.c_str());
  return -1;
}
