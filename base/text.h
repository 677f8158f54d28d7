#pragma once
// Short strings and the small text helpers that every layer uses: the events file's
// readers, the event list's name lookup, the semaphore registry's keys.

#include <cstddef>
#include <string>
#include <string_view>

// Names, tokens, lines and message texts hold at most this many characters; longer
// text is cut, never wrapped.
inline constexpr std::size_t kShortStringMax = 255;

// Word := text before the first blank; Rest := what follows, trimmed.
void GetWord(std::string& word, std::string& rest);
// Without leading and trailing blanks and tabs.
std::string Trim(std::string_view s);
// a-z to A-Z; every other byte, Cyrillic letters too, stays as it is.
std::string UpperCase(std::string_view s);
