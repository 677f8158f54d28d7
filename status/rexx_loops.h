#pragma once
// DO loops of inline REXX whose WHILE or UNTIL condition reads the clock. The interpreter
// reads the clock once for a whole clause, and a DO clause stays the same clause through
// every repetition: TIME and DATE give the same value at each test, so such a loop never
// ends (or never runs). Found from the text alone; nothing is run.

#include <cstdint>
#include <string>
#include <vector>

#include "status/checked_file.h"

struct TClockLoop {
  std::int32_t Line = 0;  // of the DO clause
  std::string Keyword;    // WHILE or UNTIL
  std::string Function;   // TIME or DATE, as written
};

// The lines of one REXX block, as the reader cleaned them; in line order.
std::vector<TClockLoop> FindClockLoops(const std::vector<TSourceLine>& lines);
