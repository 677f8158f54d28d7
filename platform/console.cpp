// Console output: whole messages to a descriptor, the beep on the controlling terminal,
// the terminal title, and the signals a console daemon ignores.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/descriptor_io.h"
#include "platform/os2.h"

namespace os2 {
namespace {

void Ignore(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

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

void InitConsole() {
  Ignore(SIGINT);
  Ignore(SIGQUIT);
  Ignore(SIGPIPE);
  // Blocked as well: the REXX interpreter installs handlers of its own for the length of
  // a run, and a Ctrl+C or a closed output must not reach them. Threads started later
  // inherit the mask; started programs get an empty one.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGQUIT);
  sigaddset(&blocked, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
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
