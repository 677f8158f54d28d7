#pragma once
// The output settings, how the daemon writes its lines: the language of the catalogue,
// and for the screen and the log file each the encoding of the catalogue's texts, the
// line end and the journal's priority prefix. ReadOutputEnvironment sets them once at
// start on the main thread, before the first line; they are only read afterwards, so
// every thread reads them without a lock.

#include <cstdint>
#include <string_view>

enum TEncoding : std::uint8_t { encCp866, encUtf8 };
enum TLanguage : std::uint8_t { langRussian, langEnglish };

struct TOutputForm {
  TEncoding Encoding = encCp866;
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
inline constexpr TOutputForm kUtf8Form{encUtf8, true, false};

extern TLanguage Language;
extern TOutputForm ScreenForm;
extern TOutputForm LogForm;

// The values of the environment: "CP866", "UTF-8" (or "UTF8"), "ru", "en", in any case.
bool ParseEncoding(std::string_view value, TEncoding& encoding);
bool ParseLanguage(std::string_view value, TLanguage& language);

// TARVONEL_CHARSET and TARVONEL_LANG, and what standard output is connected to (a UTF-8
// terminal, the journal), decide the settings. False, after a line on standard error,
// when a variable holds a value it does not know.
bool ReadOutputEnvironment();

// Puts the defaults back (tests; the program starts with them).
void ResetOutputForms();
