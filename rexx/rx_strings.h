#pragma once
// Reading and filling the interpreter's RXSTRINGs, for the handlers in rexx/ that the
// interpreter calls: the external functions and the host command environment.

#ifndef INCL_REXXSAA
#define INCL_REXXSAA
#endif
#include <rexxsaa.h>

#include <cstring>
#include <string_view>

// A string's text up to its first zero byte; an omitted one (null pointer) reads as an
// empty text.
inline std::string_view RxText(const RXSTRING& string) {
  if (string.strptr == nullptr) return {};
  return std::string_view(string.strptr, strnlen(string.strptr, string.strlength));
}

inline void SetRxNoData(PRXSTRING returned) { MAKERXSTRING(*returned, nullptr, 0); }

// Into the interpreter's own buffer when the text fits, else into memory the
// interpreter releases. False when that memory cannot be had (returned is then empty).
inline bool SetRxReturn(PRXSTRING returned, std::string_view text) {
  if (returned->strptr == nullptr || text.size() > returned->strlength) {
    void* block = RexxAllocateMemory(static_cast<ULONG>(text.size() + 1));
    if (block == nullptr) {
      SetRxNoData(returned);
      return false;
    }
    returned->strptr = static_cast<char*>(block);
  }
  std::memcpy(returned->strptr, text.data(), text.size());
  returned->strlength = static_cast<ULONG>(text.size());
  return true;
}
