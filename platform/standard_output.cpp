// What standard output and standard error are connected to (a terminal that reads UTF-8,
// the journal), and the daemon's lines on standard error.

#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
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

// The service manager names the journal's stream in JOURNAL_STREAM when it connects
// standard output or standard error to it.
bool IsJournal(int fd) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (!ParseStream(stream, &device, &inode)) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return static_cast<unsigned long long>(status.st_dev) == device &&
         static_cast<unsigned long long>(status.st_ino) == inode;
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

bool StandardOutputIsJournal() { return IsJournal(STDOUT_FILENO); }

bool StandardErrorIsJournal() { return IsJournal(STDERR_FILENO); }

void WriteStandardError(std::string_view text) {
  // Asked anew each time: these lines are few, and the answer needs no state kept.
  const bool journal = StandardErrorIsJournal();
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (journal) out += "<3>";
    out.append(text, start, end - start);
    out += '\n';
    start = end + 1;
  }
  DosPutMessage(STDERR_FILENO, static_cast<ULONG>(out.size()), out.data());
}

}  // namespace os2
