#pragma once
// FormatText fills a message text with its arguments. An argument list is a sequence of
// cells: a signed 32-bit integer for "%d" (and "%x", "%c"), a short string for "%s", or
// for "%s" a text of the catalogue's own that is written in the encoding of the line.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "log/encoding.h"

// A text of the catalogue's own inside an argument (an error text with its arguments, a
// label): it is made for the encoding of each destination, while user text in the other
// arguments passes through unchanged.
using TCatalogueText = std::function<std::string(TEncoding encoding)>;

struct TArg {
  TArg(std::int32_t number) : Number(number) {}
  TArg(std::uint32_t number) : Number(static_cast<std::int32_t>(number)) {}
  TArg(std::string_view text) : Text(text), IsText(true) {}
  TArg(const std::string& text) : Text(text), IsText(true) {}
  TArg(const char* text) : Text(text ? std::string_view(text) : std::string_view()), IsText(true) {}
  // The text must outlive the argument list (it is a temporary of the call, usually).
  TArg(const TCatalogueText& text) : Composed(&text), IsText(true) {}

  std::int32_t Number = 0;
  std::string_view Text;
  const TCatalogueText* Composed = nullptr;
  bool IsText = false;
};
using TArgs = std::span<const TArg>;

// Never fails; the result holds at most 255 characters, counted in that encoding.
std::string FormatText(std::string_view format, TArgs args, TEncoding encoding = encCp866);
