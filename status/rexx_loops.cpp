// The block is cut into clauses (a line ends one unless it ends with a comma, a comment
// may run over lines), each clause into tokens, with strings and comments kept out of
// the way. A DO begins a clause, or follows THEN, ELSE, OTHERWISE or a label; its
// condition is what follows WHILE or UNTIL outside parentheses; a function is called
// where its name is followed at once by '('.

#include "status/rexx_loops.h"

#include <cctype>
#include <string_view>

#include "base/text.h"

namespace {

struct TToken {
  enum TType { Symbol, String, Open, Close, Colon, Other } Type;
  std::string Text;  // a symbol's upper-cased, and as written in Written
  std::string Written;
  bool BlankBefore;
};

struct TClause {
  std::int32_t Line = 0;  // where it begins
  std::vector<TToken> Tokens;
};

bool IsSymbolCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '!' || c == '?' ||
         c == '@' || c == '#' || c == '$';
}

class TClauseReader {
 public:
  std::vector<TClause> Read(const std::vector<TSourceLine>& lines) {
    for (const TSourceLine& line : lines) ReadLine(line);
    EndClause();
    return std::move(Clauses);
  }

 private:
  void ReadLine(const TSourceLine& line) {
    const std::string_view text = line.Cleaned;
    if (Current.Tokens.empty() && !InComment) Current.Line = line.Number;
    bool blank = true;
    std::size_t i = 0;
    while (i < text.size()) {
      if (InComment) {
        const std::size_t end = text.find("*/", i);
        if (end == std::string_view::npos) return;  // the comment goes on in the next line
        InComment = false;
        i = end + 2;
        blank = true;
        continue;
      }
      const char c = text[i];
      if (c == ' ' || c == '\t') {
        blank = true;
        ++i;
      } else if (text.substr(i, 2) == "/*") {
        InComment = true;
        i += 2;
      } else if (c == '\'' || c == '"') {
        std::size_t j = i + 1;
        while (j < text.size() && !(text[j] == c && (j + 1 >= text.size() || text[j + 1] != c))) {
          j += text[j] == c ? 2 : 1;
        }
        Add(TToken::String, text.substr(i, j + 1 - i), blank);
        i = j + 1;
        blank = false;
      } else if (IsSymbolCharacter(c)) {
        std::size_t j = i;
        while (j < text.size() && IsSymbolCharacter(text[j])) ++j;
        Add(TToken::Symbol, text.substr(i, j - i), blank);
        i = j;
        blank = false;
      } else {
        Add(c == '(' ? TToken::Open : c == ')' ? TToken::Close : c == ':' ? TToken::Colon : TToken::Other,
            text.substr(i, 1), blank);
        ++i;
        blank = false;
      }
    }
    if (InComment) return;
    // A comma at the end of a line continues the clause in the next one.
    if (!Current.Tokens.empty() && Current.Tokens.back().Type == TToken::Other && Current.Tokens.back().Text == ",") {
      Current.Tokens.pop_back();
      return;
    }
    EndClause();
  }

  void Add(TToken::TType type, std::string_view text, bool blank) {
    const std::string written(text);
    Current.Tokens.push_back({type, type == TToken::Symbol ? UpperCase(written) : written, written, blank});
  }

  void EndClause() {
    if (!Current.Tokens.empty()) Clauses.push_back(std::move(Current));
    Current = {};
  }

  std::vector<TClause> Clauses;
  TClause Current;
  bool InComment = false;
};

bool StartsDo(const std::vector<TToken>& tokens, std::size_t at) {
  if (tokens[at].Type != TToken::Symbol || tokens[at].Text != "DO") return false;
  if (at == 0) return true;
  const TToken& before = tokens[at - 1];
  if (before.Type == TToken::Colon) return true;
  return before.Type == TToken::Symbol &&
         (before.Text == "THEN" || before.Text == "ELSE" || before.Text == "OTHERWISE");
}

// The first TIME or DATE called in tokens [from, end); null when none.
const TToken* ClockCall(const std::vector<TToken>& tokens, std::size_t from) {
  for (std::size_t k = from; k + 1 < tokens.size(); ++k) {
    const TToken& name = tokens[k];
    if (name.Type == TToken::Symbol && (name.Text == "TIME" || name.Text == "DATE") &&
        tokens[k + 1].Type == TToken::Open && !tokens[k + 1].BlankBefore) {
      return &name;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<TClockLoop> FindClockLoops(const std::vector<TSourceLine>& lines) {
  std::vector<TClockLoop> found;
  for (const TClause& clause : TClauseReader().Read(lines)) {
    const std::vector<TToken>& tokens = clause.Tokens;
    for (std::size_t at = 0; at < tokens.size(); ++at) {
      if (!StartsDo(tokens, at)) continue;
      int depth = 0;
      for (std::size_t k = at + 1; k < tokens.size(); ++k) {
        if (tokens[k].Type == TToken::Open) ++depth;
        if (tokens[k].Type == TToken::Close) --depth;
        if (depth != 0 || tokens[k].Type != TToken::Symbol) continue;
        if (tokens[k].Text != "WHILE" && tokens[k].Text != "UNTIL") continue;
        if (const TToken* call = ClockCall(tokens, k + 1)) found.push_back({clause.Line, tokens[k].Text, call->Written});
        break;
      }
      break;
    }
  }
  return found;
}
