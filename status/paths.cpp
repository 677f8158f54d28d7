// Folders of watched files, and the first program of a shell command line.

#include "status/paths.h"

#include <algorithm>

#include "platform/os2.h"

namespace {

// The words a POSIX shell knows without a program: its keywords and built-in commands.
constexpr std::string_view kShellWords[] = {
    "!",     "{",      "}",      "case",    "do",      "done",   "elif",  "else",  "esac",  "fi",   "for",
    "if",    "in",     "then",   "until",   "while",   ".",      ":",     "[",     "alias", "bg",   "break",
    "cd",    "command", "continue", "echo", "eval",    "exec",   "exit",  "export", "false", "fg",  "getopts",
    "hash",  "jobs",   "kill",   "local",   "printf",  "pwd",    "read",  "readonly", "return", "set", "shift",
    "test",  "times",  "trap",   "true",    "type",    "ulimit", "umask", "unalias", "unset", "wait",
};

// Only the name before the first '=' is checked: "A_1=x" passes, while "=x" and "1A=x" do not.
bool IsAssignment(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  const char first = word[0];
  if (!(first == '_' || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), [](char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".". The root needs its own case,
// because cutting at slash 0 would leave an empty text.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A plain file of that name gives false, and so does a query that fails for whatever reason.
bool FolderExists(const std::string& folder) {
  os2::FILESTATUS3 info{};
  return os2::DosQueryPathInfo(folder.c_str(), os2::FIL_STANDARD, &info, sizeof info) == os2::NO_ERROR &&
         (info.attributes & os2::FILE_DIRECTORY) != 0;
}

// Each pass takes one word between blanks: "LANG=C sort in.txt" skips "LANG=C" and returns "sort".
std::string ShellProgram(std::string_view commandLine) {
  std::size_t at = 0;
  for (;;) {
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    std::size_t end = at;
    while (end < commandLine.size() && !IsBlank(commandLine[end])) ++end;
    const std::string_view word = commandLine.substr(at, end - at);
    // The line is blank, or it ended after its assignments.
    if (word.empty()) return "";
    if (IsAssignment(word)) {
      at = end;
      continue;
    }
    // This comes after the assignment test, as '=' is in the list too: "1A=x" is no assignment and
    // ends here with an empty result.
    if (word.find_first_of("\"'`$\\*?[](){}<>|&;~#=") != std::string_view::npos) return "";
    // Whole words are compared, so "cdrecord" is not taken for "cd".
    if (std::find(std::begin(kShellWords), std::end(kShellWords), word) != std::end(kShellWords)) return "";
    return std::string(word);
  }
}

// Only the return code counts; the path written to found is dropped.
bool ProgramFound(const std::string& program) {
  char found[512] = {};
  return os2::DosSearchPath(os2::SEARCH_ENVIRONMENT, "PATH", program.c_str(), found, sizeof found) == os2::NO_ERROR;
}
