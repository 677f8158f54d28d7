// The line reader: the end of the text, the comment rule, the tokenizer, the string helpers
// and the first syntax error a reading keeps.

#include "config/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/reader_test_support.h"

namespace {

using namespace reader_testing;

// Checks the steps from raw text to words: the end of the text, the cleaning in ReadLine, the
// splitting by GetWord, the string helpers, and how TReadState keeps an error. ReadLine works on a
// TEventsText and moves its line count on, and TReadState takes the line of an error from that
// same text. The order of ReadLine and Fail calls therefore decides which line is reported.
TEST(EventsText, EndsAfterTheLastLineEnd) {
  TEventsText text("one\n");
  EXPECT_FALSE(text.AtEnd());
  EXPECT_EQ(text.NextRawLine(), "one");
  EXPECT_TRUE(text.AtEnd());
  EXPECT_EQ(text.NextRawLine(), "");
}

struct TCleanCase {
  const char* Name;
  std::string Raw;
  std::string Clean;
};

class CommentRule : public ::testing::TestWithParam<TCleanCase> {};

TEST_P(CommentRule, CleansTheLine) {
  TEventsText text(GetParam().Raw + "\n");
  EXPECT_EQ(ReadLine(text), GetParam().Clean);
}

// The line is trimmed before the comment is looked for and again after the cut, so "ECHO x ; say"
// loses the blank left before the semicolon. Without a closing quote nothing is protected and the
// first semicolon cuts. In the row with "a;b" and "c;d" the first semicolon lies inside the first
// pair, so the cut falls at the next one after it, within the second pair. Each tab becomes one
// blank, so two inner tabs leave two.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommentRule,
    ::testing::Values(
        TCleanCase{"WholeLineComment", "; a note", ""},
        TCleanCase{"IndentedComment", " \t ; a note", ""},
        TCleanCase{"OnlyBlanksAndTabs", " \t \t ", ""},
        TCleanCase{"SingleTab", "\t", ""},
        TCleanCase{"SingleBlank", " ", ""},
        TCleanCase{"QuotedSemicolonThenComment", "ECHO \"a;b\" ; note", "ECHO \"a;b\""},
        TCleanCase{"QuotedSemicolonAlone", "ECHO \"a;b\"", "ECHO \"a;b\""},
        TCleanCase{"CommentBeforeQuotes", "ECHO x ; say \"y;z\"", "ECHO x"},
        TCleanCase{"NoClosingQuote", "ECHO \"open; end", "ECHO \"open"},
        TCleanCase{"OnlyTheFirstPairProtects", "ECHO \"a\" \"b;c\"", "ECHO \"a\" \"b"},
        TCleanCase{"SecondSemicolonAfterPair", "ECHO \"a;b\" \"c;d\"", "ECHO \"a;b\" \"c"},
        TCleanCase{"IndentationRemoved", "\t  ECHO hi  \t", "ECHO hi"},
        TCleanCase{"InnerTabsBecomeSingleBlanks", "ECHO\ta\t\tb", "ECHO a  b"},
        TCleanCase{"CyrillicPassesThrough", "ECHO \xA0\xE1\xAF", "ECHO \xA0\xE1\xAF"}),
    CaseName);

// Three lines and one call past the end make 4. The last line counts as a line although no line
// end follows it.
TEST(ReadLine, CountsEveryCallAlsoAtTheEnd) {
  TEventsText text("first\n\nthird");
  EXPECT_EQ(text.LineNumber(), 0);
  EXPECT_EQ(ReadLine(text), "first");
  EXPECT_EQ(ReadLine(text), "");
  EXPECT_EQ(ReadLine(text), "third");
  EXPECT_TRUE(text.AtEnd());
  EXPECT_EQ(ReadLine(text), "");
  EXPECT_EQ(text.LineNumber(), 4);
}

// Rest is the line before the call; Word and Remainder are what GetWord must split it into.
struct TWordCase {
  const char* Name;
  std::string Rest;
  std::string Word;
  std::string Remainder;
};

class Words : public ::testing::TestWithParam<TWordCase> {};

TEST_P(Words, SplitAtTheFirstBlank) {
  // GetWord shortens its second argument in place, so it needs a copy of the constant parameter.
  std::string rest = GetParam().Rest;
  std::string word;
  GetWord(word, rest);
  EXPECT_EQ(word, GetParam().Word);
  EXPECT_EQ(rest, GetParam().Remainder);
}

// Only a blank separates words, and the remainder is trimmed at both ends: "A    B  C" leaves "B
// C" with its inner blanks. A line that starts with a blank gives an empty word, which is why
// callers need a trimmed line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Words,
    ::testing::Values(TWordCase{"OneWord", "ALPHA", "ALPHA", ""},
                      TWordCase{"RunsOfBlanks", "A    B  C", "A", "B  C"},
                      TWordCase{"Empty", "", "", ""},
                      TWordCase{"TabIsNoSeparator", "A\tB", "A\tB", ""},
                      TWordCase{"RestLosesTabsAtItsEnds", "A \tB\t", "A", "B"},
                      TWordCase{"LeadingBlankGivesEmptyWord", " A", "", "A"}),
    CaseName);

TEST(StringHelpers, TrimUpperCaseAndTabs) {
  EXPECT_EQ(Trim(" \t a b \t "), "a b");
  EXPECT_EQ(Trim(std::string(40, ' ') + "\t\t"), "");
  // The next check adds the neighbours of a to z, the backquote and the brace, which must not be
  // shifted with the letters.
  EXPECT_EQ(UpperCase("event Event EVENT"), "EVENT EVENT EVENT");
  // Cyrillic letters of code page 866 and digits stay as they are.
  EXPECT_EQ(UpperCase("az09\xA0\xAF\xE0{}`"), "AZ09\xA0\xAF\xE0{}`");
  // Tabs are replaced one for one and nothing is trimmed, so the length stays 6.
  EXPECT_EQ(TabsToSpaces("\ta\t\tb\t"), " a  b ");
}

// A syntax error is noted with the line just read, and only the first one counts; the
// reading writes nothing of it.
TEST(ReadState, KeepsTheFirstSyntaxErrorWithItsLine) {
  // Set up before the state, so that a message written at any point of the reading would be
  // caught.
  TCapturedLog log;
  TEventsText text("first\nsecond\n");
  const TReadOptions options = Options();
  TReadState state(text, options);
  EXPECT_FALSE(state.Stopped());
  ReadLine(text);
  // Fail returns false, so a reader can note the error and give up in one return statement.
  EXPECT_FALSE(state.Fail(errNoEvent, "TASK"));
  ReadLine(text);
  EXPECT_FALSE(state.Fail(errNoType, "OTHER"));
  EXPECT_TRUE(state.Stopped());
  ASSERT_TRUE(state.Error);
  EXPECT_EQ(state.Error->ExitCode(), 1);
  EXPECT_EQ(SyntaxError(state.Error->Error, state.Error->Text, state.Error->Line), SyntaxError(errNoEvent, "TASK", 1));
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
