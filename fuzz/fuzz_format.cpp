// libFuzzer target: FormatText with a format and an argument list from the input. The
// input is the format, then, after each NUL byte, one cell: "n" and a decimal number
// (taken modulo 2^32), "s" and a text, or "z", a null text reference. The result must
// stay a short string, and a format without "%" must come back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "log/format.h"

namespace {

std::int32_t NumberOf(std::string_view text) {
  std::uint32_t value = 0;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

TArg CellOf(std::string_view text) {
  if (text.empty() || text.front() == 'z') return TArg(static_cast<const char*>(nullptr));
  if (text.front() == 'n') return TArg(NumberOf(text.substr(1)));
  // A short string holds at most 255 characters.
  return TArg(text.substr(1, kShortStringMax));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::UseOwnNamespace();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\0');
  const std::string_view format = input.substr(0, end);
  std::vector<TArg> cells;
  for (std::size_t start = end; start != std::string_view::npos;) {
    const std::size_t next = input.find('\0', start + 1);
    cells.push_back(CellOf(input.substr(start + 1, next == std::string_view::npos ? next : next - start - 1)));
    start = next;
  }
  const std::string result = FormatText(format, cells);
  fuzz_support::Require(result.size() <= kShortStringMax, "the result is longer than a short string");
  if (format.find('%') == std::string_view::npos)
    fuzz_support::Require(result == format.substr(0, kShortStringMax), "a format without % changed");
  return 0;
}
