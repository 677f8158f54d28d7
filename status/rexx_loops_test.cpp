// DO loops that wait for the clock in their WHILE or UNTIL condition, found wherever a DO
// can stand, and no other loop, string, comment or clock test taken for one.

#include "status/rexx_loops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines numbered from 1; each found loop as "line KEYWORD Function".
std::vector<std::string> Found(const std::vector<std::string>& block) {
  std::vector<TSourceLine> lines;
  for (std::size_t i = 0; i < block.size(); ++i) lines.push_back({static_cast<std::int32_t>(i + 1), block[i], block[i]});
  std::vector<std::string> found;
  for (const TClockLoop& loop : FindClockLoops(lines)) {
    found.push_back(std::to_string(loop.Line) + " " + loop.Keyword + " " + loop.Function);
  }
  return found;
}

TEST(ClockLoops, AreFoundWhereverADoStands) {
  const struct {
    std::vector<std::string> Block;
    std::vector<std::string> Expected;
  } cases[] = {
      {{"do while time('E') < 3", "end"}, {"1 WHILE time"}},
      {{"call time 'R'", "DO UNTIL Time('E') >= 3", "nop", "END"}, {"2 UNTIL Time"}},
      {{"do i = 1 to 10 while date('S') = today", "end"}, {"1 WHILE date"}},
      {{"if ready then do while x < time('S')", "end"}, {"1 WHILE time"}},
      {{"if ready then nop", "else do until word(time(), 1) > '12'", "end"}, {"2 UNTIL time"}},
      {{"wait: do forever until time('E') > 3", "end"}, {"1 UNTIL time"}},
      // A clause goes on after a comma at the end of its line; a comment may span lines.
      {{"do while,", "  time('E') < 3", "end"}, {"1 WHILE time"}},
      {{"/* wait", "   a while */ do while time('E') < 3", "end"}, {"1 WHILE time"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.Block), c.Expected) << c.Block[0];
}

TEST(ClockLoops, LeaveOtherLoopsAlone) {
  const std::vector<std::vector<std::string>> blocks = {
      {"do forever", "  if time('E') >= 3 then leave", "end"},
      {"do while x < 3", "  x = time('E')", "end"},
      {"do i = 1 to 3", "end"},
      {"say 'do while time(''E'') < 3'"},
      {"do while x < 3 /* time('E') */", "end"},
      {"do while time ('E') < 3", "end"},  // a blank before '(': the variable TIME, no call
      {"done = time('E') > 3", "x = do while"},
      {"do until wait('time')", "end"},
      {"if time('E') > 3 then do", "end"},
  };
  for (const auto& block : blocks) EXPECT_TRUE(Found(block).empty()) << block[0];
}

}  // namespace
