// libFuzzer target: the daemon's command line. The input, split at NUL bytes, is the
// argument vector after the program name; ApplyCommandLine applies it to the
// settings with the real option table, and an accepted line is shown as the daemon shows
// it. The same bytes, read as one argument text, go through the text tokenizer. A bad line
// comes back after its usage text, so that the next input can follow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "core/command_line.h"
#include "core/show_settings.h"
#include "fuzz/fuzz_support.h"
#include "log/log.h"
#include "log/messages.h"

namespace {

// Tokens are short strings, and every double quote is syntax, never text.
void RequireShortUnquoted(const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) {
    fuzz_support::Require(token.size() <= 255, "a token is longer than 255 characters");
    fuzz_support::Require(token.find('"') == std::string::npos, "a token holds a double quote");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::UseOwnNamespace();
  fuzz_support::SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  RequireShortUnquoted(TokenizeCommandText(input));

  std::vector<std::string> arguments{"tarvonel"};
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    arguments.push_back(input.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::vector<std::string> tokens = TokensFromArguments(static_cast<int>(arguments.size()), argv.data());
  RequireShortUnquoted(tokens);

  ResetSettings();
  const std::span<const OptionEntry> table = OptionTable();
  if (!ApplyCommandLine(table, ScreenText(str_ProgramUsageInfo), tokens)) return 0;
  for (const std::string& token : tokens)
    fuzz_support::Require(token[0] == '/' || token[0] == '-', "a token without / or - was accepted");
  ShowSettings();
  return 0;
}
