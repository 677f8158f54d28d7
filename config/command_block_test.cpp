// The command block grammar: what each line becomes, where a block and an inline REXX
// procedure end, the limit of a procedure's size, and the errors with their lines.

#include "config/command_block.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/reader_test_support.h"
#include "events/run_command.h"
#include "exec/delay_command.h"
#include "exec/echo_command.h"
#include "exec/exec_command.h"
#include "exec/log_commands.h"
#include "exec/rexx_command.h"
#include "exec/sem_commands.h"

namespace {

using namespace reader_testing;

// One command as a short text, so that a whole block compares in one table row.
std::string Describe(const TCommand& command) {
  // The wait shows its time-out after the comma, because a bad number is not an error there but
  // becomes 0, and a row has to be able to tell the two apart from a kept value.
  if (auto* c = dynamic_cast<const TSemWaitCommand*>(&command))
    return "WAIT[" + c->Name + "," + std::to_string(c->Timeout) + "]";
  if (auto* c = dynamic_cast<const TSemCreateCommand*>(&command)) return "CREATE[" + c->Name + "]";
  if (auto* c = dynamic_cast<const TSemCloseCommand*>(&command)) return "CLOSE[" + c->Name + "]";
  if (auto* c = dynamic_cast<const TSemOpenCommand*>(&command)) return "OPEN[" + c->Name + "]";
  if (auto* c = dynamic_cast<const TSemPostCommand*>(&command)) return "POST[" + c->Name + "]";
  if (auto* c = dynamic_cast<const TSemResetCommand*>(&command)) return "RESET[" + c->Name + "]";
  if (auto* c = dynamic_cast<const TExecCommand*>(&command)) return "EXEC[" + c->CommandLine + "]";
  if (auto* c = dynamic_cast<const TEchoCommand*>(&command)) return "ECHO[" + c->Text + "]";
  if (auto* c = dynamic_cast<const TRunCommand*>(&command)) return "RUN[" + c->Name + "]";
  if (auto* c = dynamic_cast<const TDelayCommand*>(&command)) return "DELAY[" + std::to_string(c->Milliseconds) + "]";
  if (dynamic_cast<const TOpenLogCommand*>(&command)) return "OPENLOG";
  if (dynamic_cast<const TCloseLogCommand*>(&command)) return "CLOSELOG";
  // CR and LF are spelled out so that a missing or doubled line end shows in the failure text. The
  // number after the bracket is the stored size with the final zero byte: "say 1" plus CR LF is 7
  // bytes, so the row expects 8.
  if (auto* c = dynamic_cast<const TRexxCommand*>(&command)) {
    std::string text;
    // Each branch yields a std::string, so the conditional has one type and an ordinary character
    // is appended as text of length one.
    for (char ch : c->Source) text += ch == '\r' ? std::string("<CR>") : ch == '\n' ? std::string("<LF>") : std::string(1, ch);
    return "REXX[" + text + "]" + std::to_string(c->Size) + ":" + c->EventName;
  }
  // A command class not listed above still takes its place in the list, so the comparison fails
  // instead of passing one item short.
  return "?";
}

// Read holds each block to one of two outcomes: a list and no error, or no list and an error. A
// test that expects a failure therefore passes error to look at it, but need not check that there
// was one.
class CommandBlockTest : public TReaderTest {
 protected:
  // The commands of the block, and the first raw line after it ("<end>" when none); the
  // error goes to *error when asked for.
  std::vector<std::string> Read(const std::string& bytes, std::string& after,
                                std::optional<TReadError>* error = nullptr) {
    // The text lives here and not in the helper, because its position after the block is what
    // tells where the block ended.
    TEventsText text(bytes);
    std::optional<TReadError> failed;
    const auto list = ReadBlock(text, "OWNER", &failed);
    if (error != nullptr) *error = failed;
    // On this path after is left as the caller had it, so it means nothing when the block was bad.
    if (list == nullptr) {
      EXPECT_TRUE(failed);
      return {};
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(list->EventName, "OWNER");
    std::vector<std::string> described;
    for (const auto& command : list->Items) described.push_back(Describe(*command));
    // Asks for a raw line only when there is one left. The raw line shows that reading stopped
    // right behind END and took nothing of what follows.
    after = text.AtEnd() ? "<end>" : text.NextRawLine();
    return described;
  }
};

// Block is the text as it stands behind an event header; the header itself is not part of it.
// After is the raw line expected next, or "<end>".
struct TBlockCase {
  const char* Name;
  std::string Block;
  std::vector<std::string> Commands;
  std::string After;
};

class Blocks : public CommandBlockTest, public ::testing::WithParamInterface<TBlockCase> {};

TEST_P(Blocks, BecomeTheirCommands) {
  std::string after;
  // Read fills after as a side effect, so this comparison has to come before the one on after.
  // Both are EXPECT, so a wrong command list does not hide a wrong end.
  EXPECT_EQ(Read(GetParam().Block, after), GetParam().Commands);
  EXPECT_EQ(after, GetParam().After);
}

// The rows fix where words after a keyword matter. "closelogfile now" is accepted because its
// factory ignores the operand, and END may be followed by words because only the first word is
// compared. REXX and XXER must stand alone on their line. Without XXER the procedure runs to the
// end of the file and swallows END: 7 bytes for "say 1", 5 for "END" and the zero byte make 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, Blocks,
    ::testing::Values(
        TBlockCase{"EveryCommand",
                   "SEMAPHORE CREATE \\SEM32\\BACKUP\\READY\n"
                   "semaphore open \\sem32\\x\n"
                   "Semaphore Post \\SEM32\\X\n"
                   "SEMAPHORE WAIT \\SEM32\\BACKUP\\DONE 60000\n"
                   "SEMAPHORE RESET \\SEM32\\X\n"
                   "SEMAPHORE CLOSE \\SEM32\\BACKUP\\READY\n"
                   "ECHO \"Backup starts\"\n"
                   "EXEC xcopy c:\\data d:\\save /s\n"
                   "DELAY 5000\n"
                   "RUN AfterBackup\n"
                   "OPENLOGFILE\n"
                   "closelogfile now\n"
                   "END\n"
                   "EVENT NEXT TYPE NONE\n",
                   {"CREATE[\\SEM32\\BACKUP\\READY]", "OPEN[\\sem32\\x]", "POST[\\SEM32\\X]",
                    "WAIT[\\SEM32\\BACKUP\\DONE,60000]", "RESET[\\SEM32\\X]", "CLOSE[\\SEM32\\BACKUP\\READY]",
                    "ECHO[Backup starts]", "EXEC[xcopy c:\\data d:\\save /s]", "DELAY[5000]", "RUN[AfterBackup]",
                    "OPENLOG", "CLOSELOG"},
                   "EVENT NEXT TYPE NONE"},
        TBlockCase{"EndInAnyCaseWithWords", "ECHO \"a\"\n  eNd of the block\nafter\n", {"ECHO[a]"}, "after"},
        TBlockCase{"EmptyAndCommentLinesSkipped", "\n; note\n\tECHO\t\"a\tb\" ; note\n\nEND\n", {"ECHO[a b]"}, "<end>"},
        TBlockCase{"OnlyEnd", "END\nx\n", {}, "x"},
        TBlockCase{"NoEndAtTheEndOfTheFile", "ECHO \"last\"", {"ECHO[last]"}, "<end>"},
        TBlockCase{"OperandsKeepTheirCase", "SEMAPHORE CREATE   \\Sem32\\Mixed Case  \nRUN  Other Event\nEND\n",
                   {"CREATE[\\Sem32\\Mixed Case]", "RUN[Other Event]"}, "<end>"},
        TBlockCase{"EmptyOperandsAccepted", "SEMAPHORE POST\nEXEC\nRUN\nECHO\nEND\n",
                   {"POST[]", "EXEC[]", "RUN[]", "ECHO[]"}, "<end>"},
        TBlockCase{"RexxInAnyCase", "rexx\n  say 1\n  xXeR  \nEND\n", {"REXX[say 1<CR><LF>]8:OWNER"}, "<end>"},
        TBlockCase{"EndInsideRexxBelongsToIt", "REXX\ndo i = 1 to 2\n  END\nXXER\nEND\n",
                   {"REXX[do i = 1 to 2<CR><LF>END<CR><LF>]21:OWNER"}, "<end>"},
        TBlockCase{"EmptyRexxLinesKeptAsCrLf", "REXX\na\n\nb\nXXER\nEND\n", {"REXX[a<CR><LF><CR><LF>b<CR><LF>]9:OWNER"},
                   "<end>"},
        TBlockCase{"SemicolonInRexxCutsTheLine", "REXX\nsay 'a' ; say 'b'\nsay \"x;y\" ; z\nXXER\nEND\n",
                   {"REXX[say 'a'<CR><LF>say \"x;y\"<CR><LF>]21:OWNER"}, "<end>"},
        TBlockCase{"RexxWithoutXxerEndsAtTheFile", "REXX\nsay 1\nEND", {"REXX[say 1<CR><LF>END<CR><LF>]13:OWNER"},
                   "<end>"},
        TBlockCase{"EmptyRexx", "REXX\nXXER\nEND\n", {"REXX[]1:OWNER"}, "<end>"}),
    CaseName);

// Lines that give one command each: numbers (invalid counts as 0) and ECHO operands.
struct TLineCase {
  // Line has no line end of its own; the test adds it together with the END line.
  const char* Name;
  std::string Line;
  std::string Command;
};

class SingleLines : public CommandBlockTest, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(SingleLines, BecomeOneCommand) {
  std::string after;
  // Comparing with a vector of one element also catches a line that gives no command or more than
  // one.
  EXPECT_EQ(Read(GetParam().Line + "\nEND\n", after), std::vector<std::string>{GetParam().Command});
}

// A number must fill the whole operand, so "10ms" and "1 2" count as 0. 2147483648 is one more
// than 32 bits with a sign can hold and also gives 0, while -2147483648 still fits and -1 is
// passed on unchanged. ECHO is expected to lose its first and last character whatever they are:
// Hello becomes ell, and a single x becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleLines,
    ::testing::Values(TLineCase{"DelayDecimal", "DELAY 250", "DELAY[250]"},
                      TLineCase{"DelayHex", "DELAY $10", "DELAY[16]"},
                      TLineCase{"DelayWithUnit", "DELAY 10ms", "DELAY[0]"},
                      TLineCase{"DelayLetters", "DELAY soon", "DELAY[0]"},
                      TLineCase{"DelayEmpty", "DELAY", "DELAY[0]"},
                      TLineCase{"DelayWithoutLimit", "DELAY -1", "DELAY[-1]"},
                      TLineCase{"DelayOverflow", "DELAY 2147483648", "DELAY[0]"},
                      TLineCase{"DelayMostNegative", "DELAY -2147483648", "DELAY[-2147483648]"},
                      TLineCase{"WaitHex", "SEMAPHORE WAIT \\SEM32\\A $10", "WAIT[\\SEM32\\A,16]"},
                      TLineCase{"WaitWithUnit", "SEMAPHORE WAIT \\SEM32\\A 10ms", "WAIT[\\SEM32\\A,0]"},
                      TLineCase{"WaitWithoutTimeout", "SEMAPHORE WAIT \\SEM32\\A", "WAIT[\\SEM32\\A,0]"},
                      TLineCase{"WaitWithoutLimit", "SEMAPHORE WAIT \\SEM32\\A -1", "WAIT[\\SEM32\\A,-1]"},
                      TLineCase{"WaitMostNegative", "SEMAPHORE WAIT \\SEM32\\A -2147483648",
                                "WAIT[\\SEM32\\A,-2147483648]"},
                      TLineCase{"WaitTwoWordsAfterTheName", "SEMAPHORE WAIT \\SEM32\\A 1 2", "WAIT[\\SEM32\\A,0]"},
                      TLineCase{"EchoQuoted", "ECHO \"Backup starts\"", "ECHO[Backup starts]"},
                      TLineCase{"EchoUnquoted", "ECHO Hello", "ECHO[ell]"},
                      TLineCase{"EchoEmptyQuotes", "ECHO \"\"", "ECHO[]"},
                      TLineCase{"EchoOneCharacter", "ECHO x", "ECHO[]"},
                      TLineCase{"EchoSemicolonInQuotes", "ECHO \"a;b\" ; note", "ECHO[a;b]"}),
    CaseName);

// Each row holds the text, the error expected, the word reported with it and the line it is
// reported on, counted from 1 within the block.
class BlockErrors : public CommandBlockTest, public ::testing::WithParamInterface<TSyntaxErrorCase> {};

TEST_P(BlockErrors, EndTheReadWithTheirTextAndLine) {
  std::string after;
  std::optional<TReadError> error;
  // The returned commands are dropped, since a bad block gives none; passing error keeps what Read
  // would otherwise only check for.
  Read(GetParam().Text, after, &error);
  ExpectSyntaxError(GetParam(), error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockErrors,
    ::testing::Values(
        TSyntaxErrorCase{"UnknownCommand", "ECHO \"a\"\n  jump high\nEND\n", errUnknownCommand, "JUMP", 2},
        TSyntaxErrorCase{"RexxWithWords", "REXX now\nsay 1\nXXER\nEND\n", errUnknownCommand, "REXX", 1},
        TSyntaxErrorCase{"XxerOutsideRexx", "XXER\nEND\n", errUnknownCommand, "XXER", 1},
        TSyntaxErrorCase{"UnknownSemaphoreCommand", "\nSEMAPHORE lock \\SEM32\\X\nEND\n", errUnknownSemCommand, "LOCK",
                        2},
        TSyntaxErrorCase{"SemaphoreAlone", "SEMAPHORE\nEND\n", errUnknownSemCommand, "", 1},
        TSyntaxErrorCase{"OnlyCommentsLeft", "ECHO \"a\"\n\n; note\n", errUnexpectedEnd, "", 3},
        TSyntaxErrorCase{"NothingAtAll", "", errUnexpectedEnd, "", 1}),
    CaseName);

// One line of L characters is stored as L + 2 bytes, and the zero byte ends the text.
struct TSizeCase {
  // In a row that does not fit, the last length must be the one that goes over the limit, because
  // the test works out the error's line from the number of lengths.
  const char* Name;
  std::vector<std::size_t> LineLengths;
  bool Fits;
};

class RexxSize : public CommandBlockTest, public ::testing::WithParamInterface<TSizeCase> {};

// With a limit of 16, a line is accepted while its length and the bytes already stored come to 13
// at most, which leaves room for its CR LF and the zero byte. For {4, 7} the first line stores 6,
// then 7 + 6 = 13 fits and the total is 16; for {4, 8} the sum is 14 and the read fails.
TEST_P(RexxSize, AcceptsExactlyMaxRexxProcSize) {
  // Must be set before the read, as the reader works out its limit from this global when it meets
  // the procedure.
  MaxRexxProcSize = 16;
  std::string block = "REXX\n";
  // Starts at 1 for the final zero byte, which is there even when the procedure has no lines.
  std::size_t stored = 1;
  for (std::size_t length : GetParam().LineLengths) {
    block += std::string(length, 'r') + "\n";
    stored += length + 2;
  }
  block += "XXER\nEND\n";
  std::string after;
  std::vector<std::string> commands;
  std::optional<TReadError> error;
  commands = Read(block, after, &error);
  if (GetParam().Fits) {
    EXPECT_FALSE(error);
    // ASSERT and not EXPECT, because the next line uses the first element.
    ASSERT_EQ(commands.size(), 1u);
    // The bracket before and the colon after pin the whole number, so an expected 16 is not found
    // inside 116.
    EXPECT_NE(commands[0].find("]" + std::to_string(stored) + ":"), std::string::npos) << commands[0];
  } else {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ExitCode(), 1);
    const auto line = static_cast<std::int32_t>(1 + GetParam().LineLengths.size());
    EXPECT_EQ(SyntaxError(error->Error, error->Text, error->Line), SyntaxError(errTooBigRexxProc, "", line));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RexxSize,
                         ::testing::Values(TSizeCase{"OneLineExactly", {13}, true},
                                           TSizeCase{"OneLineOneByteMore", {14}, false},
                                           TSizeCase{"TwoLinesExactly", {4, 7}, true},
                                           TSizeCase{"TwoLinesOneByteMore", {4, 8}, false},
                                           TSizeCase{"EmptyLinesThenOneExactly", {0, 0, 0, 0, 0, 0, 1}, true},
                                           TSizeCase{"EmptyLinesThenOneByteMore", {0, 0, 0, 0, 0, 0, 2}, false},
                                           TSizeCase{"EmptyLinesOnly", {0, 0, 0, 0, 0, 0, 0}, true},
                                           TSizeCase{"OneEmptyLineMore", {0, 0, 0, 0, 0, 0, 0, 0}, false}),
                         CaseName);

// The expected list also shows that lines are traced as they are stored, without their
// indentation, that an empty line is traced too, and that XXER is not, because the reader leaves
// its loop before the trace.
TEST_F(CommandBlockTest, RexxLinesAreTracedWhateverDebugSays) {
  Debug = false;
  std::string after;
  Read("REXX\n  say 'one'\n\n  return 2\nXXER\nEND\n", after);
  std::vector<std::string> traced;
  for (const TLogLine& line : Log.Lines()) {
    // Holds for the whole log, so the test also fails when reading a good block writes a line of
    // another kind.
    ASSERT_EQ(line.Severity, '%');
    const std::size_t label = line.Text.find(" Rexx=");
    ASSERT_NE(label, std::string::npos) << line.Text;
    // 6 is the length of " Rexx=". What remains is the value and the full stop that closes it,
    // which is why an empty line appears as a lone full stop.
    traced.push_back(line.Text.substr(label + 6));
  }
  // This also catches the case where nothing was logged and the loop above had nothing to check.
  EXPECT_EQ(traced, (std::vector<std::string>{"say 'one'.", ".", "return 2."}));
}

}  // namespace
