// FormatText: the %-conversions of the message texts, with widths, justification, fill
// and cell selection. The result is a short string: it never grows past 255 characters
// (bytes in code page 866, characters in UTF-8).

#include "log/format.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace {

// Caps the number read in a conversion, so a long run of digits cannot overflow; it limits the
// index given to %# as well.
constexpr std::size_t kWidthMax = 255;

// A cell that the list does not hold reads as 0 or as the empty string.
TArg CellAt(TArgs args, std::size_t index) {
  if (index < args.size()) return args[index];
  return TArg(std::int32_t{0});
}

// The do-while makes 0 come out as "0". Negative numbers arrive as their 32-bit pattern, so -1
// gives FFFFFFFF.
std::string Hexadecimal(std::uint32_t number) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[number & 0xF]);
    number >>= 4;
  } while (number != 0);
  return digits;
}

// Builds the result while keeping Count equal to the characters in Result. Both change only in
// Append, so its subtraction from kShortStringMax cannot go below zero.
class TFormatter {
 public:
  TFormatter(TArgs args, TEncoding encoding) : Args(args), Encoding(encoding) {}

  bool Full() const { return Count >= kShortStringMax; }

  void Append(std::string_view text) {
    const std::string_view kept = FirstCharacters(text, kShortStringMax - Count, Encoding);
    Result.append(kept);
    Count += CharacterCount(kept, Encoding);
  }

  void AppendField(std::string_view text, std::size_t width, bool leftJustify, char fill) {
    if (width == 0) {
      Append(text);
      return;
    }
    const std::size_t length = CharacterCount(text, Encoding);
    if (length >= width) {
      // A field is exactly width characters, so longer text is cut: 12345 under %3d keeps its end,
      // 345, and under %-3d its start, 123.
      Append(leftJustify ? FirstCharacters(text, width, Encoding) : LastCharacters(text, width, Encoding));
      return;
    }
    // Padding goes before the whole text, sign included: -42 under %05d becomes 00-42.
    const std::string padding(width - length, fill);
    if (leftJustify) {
      Append(text);
      Append(padding);
    } else {
      Append(padding);
      Append(text);
    }
  }

  TArg NextCell() { return CellAt(Args, Cell++); }
  void SelectCell(std::size_t index) { Cell = index; }

  void AppendTextField(const TArg& cell, std::size_t width, bool leftJustify, char fill) {
    if (cell.Composed == nullptr) {
      AppendField(cell.Text, width, leftJustify, fill);
      return;
    }
    // The composed text must stay in a local until AppendField has copied from it, because only
    // views are passed on.
    const std::string text = (*cell.Composed)(Encoding);
    AppendField(text, width, leftJustify, fill);
  }

  std::string Take() { return std::move(Result); }

 private:
  TArgs Args;
  TEncoding Encoding;
  std::size_t Cell = 0;
  std::size_t Count = 0;  // characters in Result
  std::string Result;
};

}  // namespace

std::string FormatText(std::string_view format, TArgs args, TEncoding encoding) {
  TFormatter out(args, encoding);
  std::size_t i = 0;
  // Once the result is full, the rest of the format is skipped and takes no more cells.
  while (i < format.size() && !out.Full()) {
    if (format[i] != '%') {
      const std::size_t next = std::min(format.find('%', i), format.size());
      out.Append(format.substr(i, next - i));
      i = next;
      continue;
    }
    ++i;
    // Only an immediate second % is a literal one. In %5% the second % reaches the default case,
    // which prints nothing and uses up a cell.
    if (i < format.size() && format[i] == '%') {
      out.Append("%");
      ++i;
      continue;
    }
    bool leftJustify = false;
    char fill = ' ';
    if (i < format.size() && format[i] == '-') {
      leftJustify = true;
      ++i;
    } else if (i < format.size() && format[i] == '0') {
      // The 0 is not skipped here; the width loop reads it as a leading zero that adds nothing.
      // After a minus this branch is not tried, so %-05d fills with spaces.
      fill = '0';
    }
    std::size_t width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      width = std::min(width * 10 + static_cast<std::size_t>(format[i] - '0'), kWidthMax);
      ++i;
    }
    // A format that stops inside a conversion ends the result there.
    if (i == format.size()) break;
    const char conversion = format[i++];
    switch (conversion) {
      case 'd':
      case 'D':
        out.AppendField(std::to_string(out.NextCell().Number), width, leftJustify, fill);
        break;
      case 's':
      case 'S':
        out.AppendTextField(out.NextCell(), width, leftJustify, fill);
        break;
      case 'x':
      case 'X':
        out.AppendField(Hexadecimal(static_cast<std::uint32_t>(out.NextCell().Number)), width, leftJustify, fill);
        break;
      case 'c':
      case 'C': {
        const char character = static_cast<char>(out.NextCell().Number & 0xFF);
        out.AppendField(std::string_view(&character, 1), width, leftJustify, fill);
        break;
      }
      case '#':
        // The number is a zero-based cell index here, and no cell is consumed: %2#%s prints the
        // third cell, and %# returns to the first.
        out.SelectCell(width);
        break;
      default:
        // An unknown conversion adds no text but still consumes its cell, so later conversions
        // keep their places in the list.
        out.NextCell();
        break;
    }
  }
  return out.Take();
}
