// Console output: whole messages to a descriptor, the beep on the controlling terminal
// and the terminal title.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/descriptor_io.h"
#include "platform/os2.h"

namespace os2 {

APIRET DosPutMessage(ULONG handle, ULONG length, const char* text) {
  if (length == 0) return NO_ERROR;
  if (text == nullptr) return ERROR_INVALID_PARAMETER;
  std::size_t written = 0;
  return FromErrno(internal::WriteAll(static_cast<int>(handle), text, length, &written));
}

APIRET DosBeep(ULONG, ULONG) {
  // NOTE: O_NOCTTY, or a daemon without a controlling terminal would acquire one here.
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (tty < 0) return NO_ERROR;  // no terminal: nobody to beep at
  std::size_t written = 0;
  internal::WriteAll(tty, "\a", 1, &written);
  close(tty);
  return NO_ERROR;
}

void SetTerminalTitle(const char* text) {
  if (text == nullptr || isatty(STDOUT_FILENO) != 1) return;
  // Control characters would end the escape sequence early or start another one.
  std::string sequence = "\033]0;";
  for (const char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte != 0x7F) sequence += *c;
  }
  sequence += '\a';
  std::size_t written = 0;
  internal::WriteAll(STDOUT_FILENO, sequence.data(), sequence.size(), &written);
}

}  // namespace os2
