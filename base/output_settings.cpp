// The output settings, the syntax of their environment values, and the choice made from
// the environment. Without TARVONEL_CHARSET the daemon writes code page 866 with LF CR, as
// it always has, except to a terminal that reads UTF-8: nobody can read code page 866
// there. A log file then stays as it always was.

#include "base/output_settings.h"

#include "base/environment.h"
#include "platform/os2.h"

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
  const char* charsetValue = TarvonelVariable("TARVONEL_CHARSET");
  if (charsetValue != nullptr && !ParseEncoding(charsetValue, encoding)) {
    return RefuseValue("TARVONEL_CHARSET", charsetValue, "CP866 or UTF-8");
  }
  TLanguage language = langRussian;
  const char* languageValue = TarvonelVariable("TARVONEL_LANG");
  if (languageValue != nullptr && !ParseLanguage(languageValue, language)) {
    return RefuseValue("TARVONEL_LANG", languageValue, "ru or en");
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
