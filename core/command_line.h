#pragma once
// The command line of the daemon: the option table (one row per setting), the tokenizer,
// and CommandStringAnalyzer, which applies the options or ends the process with the usage
// text. Runs once on the main thread before any other thread exists.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"

// The kind of an option; it fixes the type of the variable that the option sets.
enum Tprid : std::uint8_t { pridString = 0, pridNumber = 1, pridBoolean = 2, pridCharSet = 3 };

// One row of the option table: the name, the program-wide variable and its kind. The
// constructors tie the kind to the variable's type, so the two cannot disagree.
struct OptionEntry {
  OptionEntry(const char* name, std::string& variable) : Name(name), Variable(&variable), Kind(pridString) {}
  OptionEntry(const char* name, std::int32_t& variable) : Name(name), Variable(&variable), Kind(pridNumber) {}
  OptionEntry(const char* name, bool& variable) : Name(name), Variable(&variable), Kind(pridBoolean) {}
  OptionEntry(const char* name, TCharSet& variable) : Name(name), Variable(&variable), Kind(pridCharSet) {}

  std::string& AsString() const { return *static_cast<std::string*>(Variable); }
  std::int32_t& AsNumber() const { return *static_cast<std::int32_t*>(Variable); }
  bool& AsBoolean() const { return *static_cast<bool*>(Variable); }
  TCharSet& AsCharSet() const { return *static_cast<TCharSet*>(Variable); }

  const char* Name;
  void* Variable;
  Tprid Kind;
};

// The twelve settings, in the order in which ShowSettings reports them.
std::span<const OptionEntry> OptionTable();

// The tokens of a whole argument text: blanks separate tokens; a token that begins with a
// double quote runs to the next one, and a double quote inside a token is dropped and
// makes the token run to the next double quote, blanks included. At most 255 characters
// of a token are kept.
std::vector<std::string> TokenizeCommandText(std::string_view text);

// The tokens of the arguments a Linux process receives: each argument is one token, with
// blanks; double quotes still in it are dropped; empty arguments are skipped.
std::vector<std::string> TokensFromArguments(int argc, char** argv);

// Applies the tokens to the variables of the table, left to right. Every token without a
// leading "/" or "-" is reported with errParseDelimeterExpected; after the first failure
// no option is applied. False when the command line is bad.
bool AnalyzeOptions(std::span<const OptionEntry> table, std::span<const std::string> tokens);

// Applies the tokens; on a bad command line writes usage and a line end to standard
// output and returns false.
bool ApplyCommandLine(std::span<const OptionEntry> table, std::string_view usage,
                      std::span<const std::string> tokens);
// The same, but a bad command line ends the process with exit code -1. Returns only when
// all was accepted.
void CommandStringAnalyzer(const OptionEntry* table, std::size_t count, std::string_view usage,
                           std::span<const std::string> tokens);

// The daemon's own call: the option table, the usage text of the catalogue, argv[1..].
void RunCommandStringAnalyzer(int argc, char** argv);
