// The output settings, the syntax of their environment values, and the choice made from
// the environment. Without TARVONEL_CHARSET the daemon writes code page 866 with LF CR, as
// it always has, except to a terminal that reads UTF-8: nobody can read code page 866
// there. A log file then stays as it always was.

#include "base/output_settings.h"

#include <cstdlib>
#include <string>

#include "platform/os2.h"

namespace {

// The value of the variable, null when it is absent or empty (which changes nothing).
const char* ValueOf(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool Refuse(const char* name, const char* value, const char* known) {
  const std::string line = std::string("tarvonel: ") + name + "=\"" + value + "\" is not known; use " + known + "\n";
  os2::DosPutMessage(2, static_cast<os2::ULONG>(line.size()), line.data());
  return false;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

constinit TLanguage Language = langRussian;
constinit TOutputForm ScreenForm = kCp866Form;
constinit TOutputForm LogForm = kCp866Form;

bool ParseEncoding(std::string_view value, TEncoding& encoding) {
  if (SameNoCase(value, "CP866")) {
    encoding = encCp866;
    return true;
  }
  if (SameNoCase(value, "UTF-8") || SameNoCase(value, "UTF8")) {
    encoding = encUtf8;
    return true;
  }
  return false;
}

bool ParseLanguage(std::string_view value, TLanguage& language) {
  if (SameNoCase(value, "ru")) {
    language = langRussian;
    return true;
  }
  if (SameNoCase(value, "en")) {
    language = langEnglish;
    return true;
  }
  return false;
}

bool ReadOutputEnvironment() {
  TEncoding encoding = encCp866;
  const char* charsetValue = ValueOf("TARVONEL_CHARSET");
  if (charsetValue != nullptr && !ParseEncoding(charsetValue, encoding)) {
    return Refuse("TARVONEL_CHARSET", charsetValue, "CP866 or UTF-8");
  }
  TLanguage language = langRussian;
  const char* languageValue = ValueOf("TARVONEL_LANG");
  if (languageValue != nullptr && !ParseLanguage(languageValue, language)) {
    return Refuse("TARVONEL_LANG", languageValue, "ru or en");
  }

  Language = language;
  if (charsetValue != nullptr) {
    ScreenForm = LogForm = encoding == encUtf8 ? kUtf8Form : kCp866Form;
  } else if (os2::StandardOutputIsUtf8Terminal()) {
    ScreenForm = kUtf8Form;
  }
  // The journal takes each line as one entry with its priority only when LF ends it; a CR
  // would both open the next line before its priority and make the entry binary.
  if (os2::StandardOutputIsJournal()) {
    ScreenForm.LinuxLineEnd = true;
    ScreenForm.JournalPrefix = true;
  }
  return true;
}

void ResetOutputForms() {
  Language = langRussian;
  ScreenForm = kCp866Form;
  LogForm = kCp866Form;
}
