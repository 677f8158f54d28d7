// What standard output is connected to: a terminal that reads UTF-8, or the journal.

#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/os2.h"

namespace os2 {
namespace {

// "device:inode", two decimal numbers and nothing else.
bool ParseStream(std::string_view text, unsigned long long* device, unsigned long long* inode) {
  const char* const end = text.data() + text.size();
  const auto first = std::from_chars(text.data(), end, *device);
  if (first.ec != std::errc() || first.ptr == end || *first.ptr != ':') return false;
  const auto second = std::from_chars(first.ptr + 1, end, *inode);
  return second.ec == std::errc() && second.ptr == end;
}

}  // namespace

bool StandardOutputIsUtf8Terminal() {
  if (isatty(STDOUT_FILENO) != 1) return false;
  // NOTE: newlocale reads the environment as setlocale would, without changing the
  // process's locale, which the interpreter and the rest of the daemon rely on.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  freelocale(locale);
  return utf8;
}

bool StandardOutputIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (!ParseStream(stream, &device, &inode)) return false;
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0) return false;
  return static_cast<unsigned long long>(status.st_dev) == device &&
         static_cast<unsigned long long>(status.st_ino) == inode;
}

}  // namespace os2
