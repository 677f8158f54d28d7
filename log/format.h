#pragma once
// FormatText fills a message text with its arguments. An argument list is a sequence of
// cells: a signed 32-bit integer for "%d" (and "%x", "%c"), a short string for "%s".

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"

struct TArg {
  TArg(std::int32_t number) : Number(number) {}
  TArg(std::uint32_t number) : Number(static_cast<std::int32_t>(number)) {}
  TArg(std::string_view text) : Text(text), IsText(true) {}
  TArg(const std::string& text) : Text(text), IsText(true) {}
  TArg(const char* text) : Text(text ? std::string_view(text) : std::string_view()), IsText(true) {}

  std::int32_t Number = 0;
  std::string_view Text;
  bool IsText = false;
};
using TArgs = std::span<const TArg>;

// Never fails; the result holds at most 255 characters.
std::string FormatText(std::string_view format, TArgs args);
