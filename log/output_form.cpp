// The output form settings and the syntax of their environment values.

#include "log/output_form.h"

namespace {

// Matches environment values against fixed spellings and holds the language and output settings,
// which start with the same values that the reset puts back. Only A to Z are folded, so the match
// does not depend on the locale. The parsers write their output only on a match, so an unknown or
// empty value leaves the caller's setting as it was.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// constinit fixes these values at compile time, so code run by another file's static initialisers
// already sees them.
constinit TLanguage Language = langRussian;
constinit TOutputForm ScreenForm = kCp866Form;
constinit TOutputForm LogForm = kCp866Form;

bool ParseCharset(std::string_view value, TCharset& charset) {
  if (SameNoCase(value, "CP866")) {
    charset = csCp866;
    return true;
  }
  if (SameNoCase(value, "UTF-8") || SameNoCase(value, "UTF8")) {
    charset = csUtf8;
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

void ResetOutputForms() {
  Language = langRussian;
  ScreenForm = kCp866Form;
  LogForm = kCp866Form;
}
