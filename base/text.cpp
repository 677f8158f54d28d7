// The word splitter and the string helpers.

#include "base/text.h"

#include <utility>

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Only a space ends the word, a tab does not: "a  b c " gives "a" and "b c". With a leading space
// the word is empty.
void GetWord(std::string& word, std::string& rest) {
  const std::size_t blank = rest.find(' ');
  if (blank == std::string::npos) {
    word = std::move(rest);
    rest.clear();
    return;
  }
  word = rest.substr(0, blank);
  // Trim builds a new string before the assignment, so its view into rest stays valid while it is
  // read.
  rest = Trim(std::string_view(rest).substr(blank + 1));
}

// For blanks alone, first runs up to last and the result is empty.
std::string Trim(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && IsBlankOrTab(s[first])) ++first;
  while (last > first && IsBlankOrTab(s[last - 1])) --last;
  return std::string(s.substr(first, last - first));
}

std::string UpperCase(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}
