// tavsem: reaches the named event semaphores of the namespace from a shell.
//   tavsem post NAME | reset NAME | query NAME | wait NAME [MILLISECONDS] | list
// Exit code 0 on success (a post of a posted event and a reset of a reset one included),
// 1 when the system refused (one line on standard error naming the OS/2 code), 2 for a bad
// command line (the usage on standard error), 3 when a wait timed out.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/number.h"
#include "platform/os2.h"

using namespace os2;

namespace {

constexpr int kRefused = 1;
constexpr int kBadCommandLine = 2;
constexpr int kTimedOut = 3;

const char* const kUsage =
    "usage: tavsem post NAME        post the event semaphore NAME\n"
    "       tavsem reset NAME       reset it\n"
    "       tavsem query NAME       print its post count\n"
    "       tavsem wait NAME [MS]   wait until it is posted (at most MS milliseconds)\n"
    "       tavsem list             list the named semaphores: kind, name, state, handles\n"
    "NAME begins with \\SEM32\\; letter case does not matter. The event must exist.\n"
    "Exit code 0 when done (a post of a posted event or a reset of a reset one included),\n"
    "1 when refused, 2 for a bad command line, 3 when the wait timed out.\n";

std::string CodeText(APIRET code) {
  const char* name = ErrorName(code);
  return name != nullptr ? std::to_string(code) + " (" + name + ")" : std::to_string(code);
}

int Refused(const std::string& name, APIRET code) {
  std::fprintf(stderr, "tavsem: %s: error %s\n", name.c_str(), CodeText(code).c_str());
  return kRefused;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return kBadCommandLine;
}

// Milliseconds: digits up to 4294967295, or -1 for no limit.
bool ParseTimeout(const std::string& text, ULONG* timeout) {
  if (text == "-1") {
    *timeout = SEM_INDEFINITE_WAIT;
    return true;
  }
  std::uint64_t value = 0;
  if (!ParseDecimal(text, 0xFFFFFFFFull, value)) return false;
  *timeout = static_cast<ULONG>(value);
  return true;
}

const char* KindText(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Event: return "event";
    case ObjectKind::Mutex: return "mutex";
    case ObjectKind::MuxWait: return "muxwait";
  }
  return "?";
}

void PrintObject(const NamedObjectInfo& info, void*) {
  std::string state;
  if (info.kind == ObjectKind::Event) state = info.state == 0 ? "reset" : "posted " + std::to_string(info.state);
  if (info.kind == ObjectKind::Mutex) {
    state = info.state == 0 ? "free" : "owned " + std::to_string(info.state) + " by " + std::to_string(info.ownerPid);
  }
  if (info.kind == ObjectKind::MuxWait) state = "members " + std::to_string(info.state);
  std::printf("%s\t%s\t%s\thandles %u\n", KindText(info.kind), info.name, state.c_str(), info.handles);
}

int RunOnEvent(const std::string& command, const std::string& name, ULONG timeout) {
  HEV hev = 0;
  APIRET rc = DosOpenEventSem(name.c_str(), &hev);
  if (rc != NO_ERROR) return Refused(name, rc);
  ULONG count = 0;
  if (command == "post") rc = DosPostEventSem(hev);
  if (command == "reset") rc = DosResetEventSem(hev, &count);
  if (command == "wait") rc = DosWaitEventSem(hev, timeout);
  if (command == "query") {
    rc = DosQueryEventSem(hev, &count);
    if (rc == NO_ERROR) std::printf("%u\n", count);
  }
  DosCloseEventSem(hev);
  // The event was left as the script wanted it, and it runs once all the same.
  if ((command == "post" && rc == ERROR_ALREADY_POSTED) || (command == "reset" && rc == ERROR_ALREADY_RESET)) {
    return 0;
  }
  if (rc == NO_ERROR) return 0;
  Refused(name, rc);
  return rc == ERROR_TIMEOUT ? kTimedOut : kRefused;
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  if (CheckNamespaceVariable("tavsem") != NO_ERROR) return kRefused;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  if (command == "list") {
    if (args.size() != 1) return Usage();
    const APIRET rc = DosEnumNamedObjects(PrintObject, nullptr);
    return rc == NO_ERROR ? 0 : Refused("list", rc);
  }
  const bool oneName = command == "post" || command == "reset" || command == "query";
  if (oneName && args.size() == 2) return RunOnEvent(command, args[1], 0);
  if (command == "wait" && (args.size() == 2 || args.size() == 3)) {
    ULONG timeout = SEM_INDEFINITE_WAIT;
    if (args.size() == 3 && !ParseTimeout(args[2], &timeout)) return Usage();
    return RunOnEvent(command, args[1], timeout);
  }
  return Usage();
}
