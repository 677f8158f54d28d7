// Starting and reaping one child process: argv from the OS/2 argument text, posix_spawn
// with default signal actions, and a wait for that child only.

#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace os2::internal {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Every signal a process can have, 1 to 64. NOTE: glibc's sigfillset and sigaddset leave
// out the two signals it keeps for itself (32 and 33), and its posix_spawn sets those to
// "ignore" in the child unless they are in the set of signals to default, so they are
// set in the set's words directly.
sigset_t EverySignal() {
  sigset_t every;
  sigfillset(&every);
#ifdef __GLIBC__
  constexpr unsigned kBitsPerWord = 8 * sizeof every.__val[0];
  for (unsigned signal = 1; signal <= 64; ++signal) {
    every.__val[(signal - 1) / kBitsPerWord] |= 1UL << ((signal - 1) % kBitsPerWord);
  }
#endif
  return every;
}

// Pointers into an environment block; the block must outlive them.
std::vector<char*> EnvironmentPointers(const char* block) {
  std::vector<char*> pointers;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
    pointers.push_back(const_cast<char*>(entry));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The spawn attributes and file actions, released with the object.
class SpawnSettings {
 public:
  explicit SpawnSettings(bool newSession) {
    posix_spawnattr_init(&Attributes);
    posix_spawn_file_actions_init(&Actions);
    // The daemon ignores SIGINT, SIGQUIT and SIGPIPE and its threads block signals; a
    // program it starts must not inherit either.
    const sigset_t all = EverySignal();
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&Attributes, &all);
    posix_spawnattr_setsigmask(&Attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (newSession) {
      flags |= POSIX_SPAWN_SETSID;
      posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawnattr_setflags(&Attributes, flags);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawnattr_t Attributes;
  posix_spawn_file_actions_t Actions;
};

}  // namespace

std::vector<std::string> ProgramArguments(const char* program, const char* parameters) {
  std::vector<std::string> arguments{program ? program : ""};
  if (parameters == nullptr) return arguments;
  if (parameters[0] == '/' && (parameters[1] == 'c' || parameters[1] == 'C')) {
    arguments.emplace_back("-c");
    arguments.emplace_back(parameters + 2);
    return arguments;
  }
  const char* p = parameters;
  while (*p != '\0') {
    while (IsBlank(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    if (p > start) arguments.emplace_back(start, p);
  }
  return arguments;
}

APIRET SpawnProgram(const SpawnRequest& request, pid_t* pid) {
  if (request.program == nullptr || pid == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> arguments = ProgramArguments(request.program, request.parameters);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (request.environment != nullptr) envp = EnvironmentPointers(request.environment);
  char* const* env = request.environment != nullptr ? envp.data() : environ;

  SpawnSettings settings(request.newSession);
  // posix_spawn reports a failed exec as its result, so a program that cannot start is
  // known here and never waited for. A name without '/' is looked up in PATH.
  const bool search = std::strchr(request.program, '/') == nullptr;
  const int error = search ? posix_spawnp(pid, request.program, &settings.Actions, &settings.Attributes, argv.data(), env)
                           : posix_spawn(pid, request.program, &settings.Actions, &settings.Attributes, argv.data(), env);
  if (error != 0) {
    *pid = 0;
    return FromErrno(error);
  }
  return NO_ERROR;
}

APIRET WaitChild(pid_t pid, RESULTCODES* result) {
  int status = 0;
  // Only this pid: other threads wait for children of their own.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return FromErrno(errno);
  }
  if (WIFSIGNALED(status)) {
    result->codeTerminate = TC_KILLED;
    result->codeResult = 128 + static_cast<ULONG>(WTERMSIG(status));
  } else {
    result->codeTerminate = TC_EXIT;
    result->codeResult = static_cast<ULONG>(WEXITSTATUS(status));
  }
  return NO_ERROR;
}

}  // namespace os2::internal
