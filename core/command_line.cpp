// The command-line analyzer: the option table, the tokenizer and the rules that apply
// options to the settings, report a missing "/" and end the process on a bad line.

#include "core/command_line.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "base/number.h"
#include "log/log.h"

namespace {

constexpr std::size_t kTokenMax = 255;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Option names match without regard to the case of ASCII letters.
struct NoCaseLess {
  bool operator()(std::string_view a, std::string_view b) const {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      const char x = AsciiUpper(a[i]);
      const char y = AsciiUpper(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
  }
};

using TOptionIndex = std::map<std::string_view, const OptionEntry*, NoCaseLess>;

// A row whose name is in the index already is reported and left out.
TOptionIndex BuildIndex(std::span<const OptionEntry> table) {
  TOptionIndex index;
  for (const OptionEntry& entry : table) {
    if (!index.emplace(entry.Name, &entry).second) LogErrorText(errDuplicateTreeEntry, entry.Name);
  }
  return index;
}

void AppendKept(std::string& token, char c) {
  if (token.size() < kTokenMax) token += c;
}

// False when the value does not fit the option (a number option with no number).
bool Assign(const OptionEntry& entry, const std::string& value) {
  switch (entry.Kind) {
    case pridString:
      entry.AsString() = value;
      return true;
    case pridNumber: {
      std::int32_t number = 0;
      if (!ParseNumber(value, number)) return false;
      entry.AsNumber() = number;
      return true;
    }
    case pridBoolean:
      // Whatever the value says: "/usepm=false" switches UsePM on.
      entry.AsBoolean() = true;
      return true;
    case pridCharSet: {
      const TCharSet set = CharSetOf(value);
      if (set.any()) entry.AsCharSet() = set;
      return true;
    }
  }
  return false;
}

}  // namespace

std::span<const OptionEntry> OptionTable() {
  static const std::array<OptionEntry, 12> table{{
      {"SaveEvents", SaveEvents},
      {"PreProcess", PreProcess},
      {"Treshold", Treshold},
      {"ScreenOut", ScreenOut},
      {"LogOut", LogOut},
      {"Config", Config},
      {"Debug", Debug},
      {"Log", Log},
      {"UsePM", UsePM},
      {"MaxRexxProcSize", MaxRexxProcSize},
      {"ExternalSessions", ExternalSessions},
      {"MaxThreadIdleTime", MaxThreadIdleTime},
  }};
  return table;
}

std::vector<std::string> TokenizeCommandText(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::string token;
    bool quoted = text[i] == '"';
    if (quoted) ++i;
    while (i < text.size()) {
      const char c = text[i];
      if (quoted) {
        ++i;
        if (c == '"') break;  // the closing quote is consumed and ends the token
        AppendKept(token, c);
      } else if (c == ' ') {
        break;  // the blank stays for the next token
      } else if (c == '"') {
        ++i;
        quoted = true;
      } else {
        ++i;
        AppendKept(token, c);
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::vector<std::string> TokensFromArguments(int argc, char** argv) {
  std::vector<std::string> tokens;
  for (int n = 1; n < argc; ++n) {
    const std::string_view argument = argv[n] != nullptr ? argv[n] : "";
    if (argument.empty()) continue;
    std::string token;
    for (char c : argument) {
      if (c != '"') AppendKept(token, c);
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool AnalyzeOptions(std::span<const OptionEntry> table, std::span<const std::string> tokens) {
  const TOptionIndex index = BuildIndex(table);
  bool ok = true;
  // Every token is read, even after a failure, so that each one without "/" is reported.
  for (const std::string& token : tokens) {
    if (token.empty() || (token[0] != '/' && token[0] != '-')) {
      LogError(errParseDelimeterExpected, {token});
      ok = false;
      continue;
    }
    if (!ok) continue;
    const std::size_t equals = token.find('=');
    const bool hasValue = equals != std::string::npos;
    const std::string_view name = std::string_view(token).substr(1, hasValue ? equals - 1 : std::string::npos);
    const std::string value = hasValue ? token.substr(equals + 1) : std::string();
    const auto found = index.find(name);
    if (found == index.end() || !Assign(*found->second, value)) ok = false;
  }
  return ok;
}

bool ApplyCommandLine(std::span<const OptionEntry> table, std::string_view usage,
                      std::span<const std::string> tokens) {
  if (AnalyzeOptions(table, tokens)) return true;
  WriteRaw(usage, MessageSeverity(str_ProgramUsageInfo));
  return false;
}

void CommandStringAnalyzer(const OptionEntry* table, std::size_t count, std::string_view usage,
                           std::span<const std::string> tokens) {
  if (ApplyCommandLine(std::span<const OptionEntry>(table, count), usage, tokens)) return;
  // An ordinary exit: the named objects made before the analysis are given back.
  std::exit(-1);
}

void RunCommandStringAnalyzer(int argc, char** argv) {
  const std::span<const OptionEntry> table = OptionTable();
  const std::vector<std::string> tokens = TokensFromArguments(argc, argv);
  CommandStringAnalyzer(table.data(), table.size(), ScreenText(str_ProgramUsageInfo), tokens);
}
