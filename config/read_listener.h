#pragma once
// What the events-file reader tells a listener while it reads: each event header and each
// line of a command block, with its line number, the line as it stands in the file and
// as the reader cleaned it. The daemon has none; tavcheck explains and checks a file by it.
// It is given to the reader in its options (read_options.h).

#include <cstdint>
#include <string_view>

struct TReadLine {
  std::int32_t Number;
  std::string_view Raw;      // as in the file, cut at 255 characters
  std::string_view Cleaned;  // tabs made blanks, the comment cut off, trimmed
};

class TReadListener {
 public:
  virtual ~TReadListener() = default;
  // A header whose words were accepted, before its block is read: the type word
  // upper-cased, the arguments as the event's class is given them.
  virtual void HeaderRead(const TReadLine& line, std::string_view typeWord, std::string_view arguments) = 0;
  // A command of the block (its END is none); a line REXX opens an inline procedure.
  virtual void CommandRead(const TReadLine& line) = 0;
  // A line of an inline REXX procedure, as it is stored for it.
  virtual void RexxLineRead(const TReadLine& line) = 0;
};
