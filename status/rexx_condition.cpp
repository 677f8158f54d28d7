// A scan of a REXX expression: its terms and operators at the top level (outside
// parentheses), the lowest-binding operator among them, and whether any function is
// called anywhere.

#include "status/rexx_condition.h"

#include <cctype>
#include <optional>
#include <vector>

#include "base/text.h"

namespace {

// How tightly an operator binds, loosest first.
enum class TLevel { Or, And, Comparison, Concatenation, Additive, Multiplicative, Power };

bool IsSymbolCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '!' || c == '?' ||
         c == '@' || c == '#' || c == '$';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct TToken {
  enum TType { String, Symbol, Operator, Open, Close, Comma } Type;
  std::string Text;   // a string's value without its quotes
  bool BlankBefore;   // a blank (or a comment) comes right before it
};

// Splits the text into tokens; an error text when it cannot be.
std::optional<std::string> Tokenize(std::string_view text, std::vector<TToken>& tokens) {
  std::size_t i = 0;
  bool blank = false;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c)) {
      blank = true;
      ++i;
      continue;
    }
    if (text.substr(i, 2) == "/*") {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return "a comment that does not end";
      i = end + 2;
      blank = true;
      continue;
    }
    if (c == '\'' || c == '"') {
      std::string value;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= text.size()) return std::string("a string without its closing ") + c;
        if (text[j] == c) {
          if (j + 1 < text.size() && text[j + 1] == c) {
            value += c;
            j += 2;
            continue;
          }
          break;
        }
        value += text[j++];
      }
      i = j + 1;
      // A hexadecimal or binary string: 'ff'x, '0101'b.
      if (i < text.size() && (text[i] == 'x' || text[i] == 'X' || text[i] == 'b' || text[i] == 'B') &&
          (i + 1 >= text.size() || !IsSymbolCharacter(text[i + 1]))) {
        ++i;
        value = "\x01";  // no plain text: it cannot be YES
      }
      tokens.push_back({TToken::String, value, blank});
    } else if (IsSymbolCharacter(c)) {
      std::size_t j = i;
      while (j < text.size() && IsSymbolCharacter(text[j])) ++j;
      tokens.push_back({TToken::Symbol, std::string(text.substr(i, j - i)), blank});
      i = j;
    } else if (c == '(' || c == ')' || c == ',') {
      tokens.push_back({c == '(' ? TToken::Open : c == ')' ? TToken::Close : TToken::Comma, std::string(1, c), blank});
      ++i;
    } else if (std::string_view("+-*/%|&=\\<>^~").find(c) != std::string_view::npos ||
               static_cast<unsigned char>(c) == 0xAA) {
      std::size_t j = i;
      while (j < text.size() && (std::string_view("*/%|&=\\<>^~").find(text[j]) != std::string_view::npos ||
                                 static_cast<unsigned char>(text[j]) == 0xAA) &&
             text.substr(j, 2) != "/*")
        ++j;
      if (j == i) j = i + 1;  // a lone + or -
      tokens.push_back({TToken::Operator, std::string(text.substr(i, j - i)), blank});
      i = j;
    } else {
      return std::string("the character '") + c + "'";
    }
    blank = false;
  }
  return std::nullopt;
}

bool IsPrefix(const std::string& op) { return op == "+" || op == "-" || op == "\\" || op == "^" || op == "~"; }

std::optional<TLevel> LevelOf(const std::string& op) {
  if (op == "|" || op == "&&") return TLevel::Or;
  if (op == "&") return TLevel::And;
  if (op == "||") return TLevel::Concatenation;
  if (op == "+" || op == "-") return TLevel::Additive;
  if (op == "*" || op == "/" || op == "%" || op == "//") return TLevel::Multiplicative;
  if (op == "**") return TLevel::Power;
  static const char* const kComparisons[] = {"=",   "\\=", "/=", "<>",  "><",  ">",   "<",   ">=",  "<=",
                                             "\\<", "\\>", "==", "\\==", "/==", ">>",  "<<",  ">>=", "<<=",
                                             "\\>>", "\\<<", "^=", "~=", "^==", "~==", "^<", "^>", "~<", "~>"};
  for (const char* comparison : kComparisons) {
    if (op == comparison) return TLevel::Comparison;
  }
  return std::nullopt;
}

// What one scan of a token range found.
struct TScan {
  std::optional<std::string> Error;
  bool CallsFunction = false;
  std::optional<TLevel> Loosest;  // of the binary operators at the top
  std::string LoosestOperator;
  std::string FirstPrefix;        // a prefix operator on the first term, if any
  std::size_t Terms = 0;          // at the top
  std::size_t SingleBegin = 0;    // the only term's tokens, when there is one
  std::size_t SingleEnd = 0;
};

// The ')' that closes the '(' at open, or end when there is none before end.
std::size_t MatchingClose(const std::vector<TToken>& tokens, std::size_t open, std::size_t end) {
  int depth = 0;
  for (std::size_t k = open; k < end; ++k) {
    if (tokens[k].Type == TToken::Open) ++depth;
    if (tokens[k].Type == TToken::Close && --depth == 0) return k;
  }
  return end;
}

void NoteOperator(TScan& scan, TLevel level, const std::string& op) {
  if (!scan.Loosest || level < *scan.Loosest) {
    scan.Loosest = level;
    scan.LoosestOperator = op;
  }
}

TScan Scan(const std::vector<TToken>& tokens, std::size_t begin, std::size_t end) {
  TScan scan;
  bool expectTerm = true;
  std::size_t i = begin;
  while (i < end) {
    const TToken& token = tokens[i];
    if (token.Type == TToken::Close || token.Type == TToken::Comma) {
      scan.Error = "a '" + token.Text + "' out of place";
      return scan;
    }
    if (token.Type == TToken::Operator) {
      if (expectTerm) {
        if (!IsPrefix(token.Text)) {
          scan.Error = "the operator " + token.Text + " without a term before it";
          return scan;
        }
        if (scan.Terms == 0 && scan.FirstPrefix.empty()) scan.FirstPrefix = token.Text;
      } else {
        const std::optional<TLevel> level = LevelOf(token.Text);
        if (!level) {
          scan.Error = "the operator " + token.Text;
          return scan;
        }
        NoteOperator(scan, *level, token.Text);
        expectTerm = true;
      }
      ++i;
      continue;
    }
    // A term: a string, a symbol, a function call or a parenthesised expression.
    if (!expectTerm) NoteOperator(scan, TLevel::Concatenation, token.BlankBefore ? "blank" : "abuttal");
    const std::size_t termBegin = i;
    const bool call = token.Type != TToken::Open && i + 1 < end && tokens[i + 1].Type == TToken::Open &&
                      !tokens[i + 1].BlankBefore;
    if (call) {
      scan.CallsFunction = true;
      ++i;
    }
    if (tokens[i].Type == TToken::Open) {
      const std::size_t close = MatchingClose(tokens, i, end);
      if (close == end) {
        scan.Error = "a '(' without its ')'";
        return scan;
      }
      // A call's arguments, separated by commas at their own level; or one expression.
      std::size_t part = i + 1;
      for (std::size_t k = i + 1; k <= close; ++k) {
        if (tokens[k].Type == TToken::Open) k = MatchingClose(tokens, k, close);
        const bool separator = call && tokens[k].Type == TToken::Comma;
        if (!separator && k != close) continue;
        if (k > part || !call) {
          const TScan inner = Scan(tokens, part, k);
          if (inner.Error) {
            scan.Error = inner.Error;
            return scan;
          }
          scan.CallsFunction = scan.CallsFunction || inner.CallsFunction;
        }
        part = k + 1;
      }
      i = close + 1;
    } else {
      ++i;
    }
    ++scan.Terms;
    scan.SingleBegin = termBegin;
    scan.SingleEnd = i;
    expectTerm = false;
  }
  if (expectTerm && i > begin) scan.Error = "an operator without a term after it";
  if (i == begin) scan.Error = "nothing between parentheses";
  return scan;
}

// The value of a constant single term: a string, or a symbol (a number's text, or an
// unset variable's name in capitals). None for anything else.
std::optional<std::string> ConstantValue(const std::vector<TToken>& tokens, std::size_t begin, std::size_t end) {
  if (end - begin == 1 && tokens[begin].Type == TToken::String) return tokens[begin].Text;
  if (end - begin == 1 && tokens[begin].Type == TToken::Symbol) return UpperCase(tokens[begin].Text);
  if (end - begin >= 2 && tokens[begin].Type == TToken::Open && tokens[end - 1].Type == TToken::Close) {
    const TScan inner = Scan(tokens, begin + 1, end - 1);
    if (!inner.Error && !inner.Loosest && inner.FirstPrefix.empty() && inner.Terms == 1) {
      return ConstantValue(tokens, inner.SingleBegin, inner.SingleEnd);
    }
  }
  return std::nullopt;
}

TConditionVerdict Judge(const std::vector<TToken>& tokens, std::size_t begin, std::size_t end) {
  const TScan scan = Scan(tokens, begin, end);
  if (scan.Error) return {TConditionKind::Invalid, *scan.Error};
  if (scan.Loosest && (*scan.Loosest == TLevel::Or || *scan.Loosest == TLevel::And ||
                       *scan.Loosest == TLevel::Comparison))
    return {TConditionKind::Truth, scan.LoosestOperator};
  if (scan.Loosest && *scan.Loosest != TLevel::Concatenation) return {TConditionKind::Number, scan.LoosestOperator};
  if (!scan.Loosest && !scan.FirstPrefix.empty()) {
    const bool negation = scan.FirstPrefix != "+" && scan.FirstPrefix != "-";
    return {negation ? TConditionKind::Truth : TConditionKind::Number, scan.FirstPrefix};
  }
  // One term in parentheses says what its inside says.
  if (!scan.Loosest && end - begin >= 2 && tokens[begin].Type == TToken::Open && tokens[end - 1].Type == TToken::Close &&
      scan.Terms == 1) {
    const TConditionVerdict inner = Judge(tokens, begin + 1, end - 1);
    if (inner.Kind != TConditionKind::Constant && inner.Kind != TConditionKind::AlwaysYes) return inner;
  }
  if (scan.CallsFunction) return {TConditionKind::Varying, ""};
  if (!scan.Loosest) {
    const std::optional<std::string> value = ConstantValue(tokens, scan.SingleBegin, scan.SingleEnd);
    if (value && UpperCase(*value) == "YES") return {TConditionKind::AlwaysYes, *value};
    // A number, or a constant symbol that begins with a digit or a full stop.
    const char first = tokens[scan.SingleBegin].Text.empty() ? '\0' : tokens[scan.SingleBegin].Text[0];
    if (tokens[scan.SingleBegin].Type == TToken::Symbol && (std::isdigit(static_cast<unsigned char>(first)) != 0 || first == '.'))
      return {TConditionKind::Number, ""};
  }
  return {TConditionKind::Constant, ""};
}

}  // namespace

TConditionVerdict JudgeCondition(std::string_view expression) {
  std::vector<TToken> tokens;
  if (const std::optional<std::string> error = Tokenize(expression, tokens)) return {TConditionKind::Invalid, *error};
  if (tokens.empty()) return {TConditionKind::Empty, ""};
  return Judge(tokens, 0, tokens.size());
}
