#pragma once
// The entry that a file event's path names in its folder: the part after the last '/'
// (a FLAG or CHANGE file's name, a MASK's pattern).

#include <cstddef>
#include <string_view>

inline std::string_view EntryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
