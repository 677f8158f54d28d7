#pragma once
// How the daemon writes its lines: the language of the catalogue, and for the screen and
// the log file each the charset of the catalogue's texts, the line end and the journal's
// priority prefix. Set once at start on the main thread, before the first line, and only
// read afterwards, so every thread reads them without a lock.

#include <cstdint>
#include <string_view>

#include "log/charset.h"

enum TLanguage : std::uint8_t { langRussian, langEnglish };

struct TOutputForm {
  TCharset Charset = csCp866;
  // Every line ends with LF alone and keeps it however long its text is: a Linux text
  // file, and what the journal needs to see each line as one entry. Otherwise LF CR,
  // cut off with the rest of a line that is too long.
  bool LinuxLineEnd = false;
  // Each line starts with the journal's priority ("<3>" ...) for its severity.
  bool JournalPrefix = false;

  bool operator==(const TOutputForm&) const = default;
};

// The default form: code page 866, LF CR, no prefix.
inline constexpr TOutputForm kCp866Form{};
// What a Linux user reads: UTF-8, LF alone.
inline constexpr TOutputForm kUtf8Form{csUtf8, true, false};

extern TLanguage Language;
extern TOutputForm ScreenForm;
extern TOutputForm LogForm;

// The values of the environment: "CP866", "UTF-8" (or "UTF8"), "ru", "en", in any case.
bool ParseCharset(std::string_view value, TCharset& charset);
bool ParseLanguage(std::string_view value, TLanguage& language);

// Puts the defaults back (tests; the program starts with them).
void ResetOutputForms();
