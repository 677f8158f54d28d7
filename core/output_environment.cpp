// The output forms from the environment. Without TARVONEL_CHARSET the daemon writes code
// page 866 with LF CR, as it always has, except to a terminal that reads UTF-8: nobody can
// read code page 866 there. A log file then stays as it always was.

#include "core/output_environment.h"

#include <cstdlib>
#include <string>

#include "log/output_form.h"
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

}  // namespace

bool ReadOutputEnvironment() {
  TCharset charset = csCp866;
  const char* charsetValue = ValueOf("TARVONEL_CHARSET");
  if (charsetValue != nullptr && !ParseCharset(charsetValue, charset)) {
    return Refuse("TARVONEL_CHARSET", charsetValue, "CP866 or UTF-8");
  }
  TLanguage language = langRussian;
  const char* languageValue = ValueOf("TARVONEL_LANG");
  if (languageValue != nullptr && !ParseLanguage(languageValue, language)) {
    return Refuse("TARVONEL_LANG", languageValue, "ru or en");
  }

  Language = language;
  if (charsetValue != nullptr) {
    ScreenForm = LogForm = charset == csUtf8 ? kUtf8Form : kCp866Form;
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
