// The reader's listener: what it is told of headers, commands and REXX lines, with their
// numbers and their raw and cleaned texts, and that a bad file stops the telling.

#include "config/read_listener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/load_events.h"
#include "config/reader_test_support.h"

namespace {

using namespace reader_testing;

// Every notification as one line of text: kind, number, raw | cleaned [| type | arguments].
class TRecorder : public TReadListener {
 public:
  // The type word and arguments follow a further "|" each, so a type without arguments leaves a
  // bare "|" at the end, as in "header 1 EVENT ONE TYPE NONE|EVENT ONE TYPE NONE|NONE|".
  void HeaderRead(const TReadLine& line, std::string_view typeWord, std::string_view arguments) override {
    Add("header", line, "|" + std::string(typeWord) + "|" + std::string(arguments));
  }
  void CommandRead(const TReadLine& line) override { Add("command", line, ""); }
  void RexxLineRead(const TReadLine& line) override { Add("rexx", line, ""); }

  std::vector<std::string> Seen;

 private:
  void Add(const char* kind, const TReadLine& line, const std::string& more) {
    // One blank is put before the raw text. "rexx 5   say" thus shows that blank and then the two
    // that indent the line in the file.
    Seen.push_back(std::string(kind) + " " + std::to_string(line.Number) + " " + std::string(line.Raw) + "|" +
                   std::string(line.Cleaned) + more);
  }
};

class ReadListenerTest : public TReaderTest {
 protected:
  std::unique_ptr<TEventList> ReadHeard(TEventsText& text, std::optional<TReadError>* error = nullptr) {
    return Read(text, error, Options(&Recorder));
  }

  TRecorder Recorder;
};

TEST_F(ReadListenerTest, HearsHeadersCommandsAndRexxLinesInFileOrder) {
  TEventsText text(
      "; a comment line\n"
      "EVENT Nightly \"a; b\" GROUP 1 TYPE time 23:30 ; when\n"
      "\tEXEC cp a b; rm a\n"
      "  REXX\n"
      "  say 'x;y'\n"
      "  xxer\n"
      "END\n"
      "EVENT GO TYPE FLAG go.flg\n"
      "  ECHO \"x\"\n");
  const auto list = ReadHeard(text);
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(Recorder.Seen, (std::vector<std::string>{
                               "header 2 EVENT Nightly \"a; b\" GROUP 1 TYPE time 23:30 ; when|"
                               "EVENT Nightly \"a; b\" GROUP 1 TYPE time 23:30|TIME|23:30",
                               "command 3 \tEXEC cp a b; rm a|EXEC cp a b",
                               "command 4   REXX|REXX",
                               "rexx 5   say 'x;y'|say 'x",
                               "header 8 EVENT GO TYPE FLAG go.flg|EVENT GO TYPE FLAG go.flg|FLAG|go.flg",
                               "command 9   ECHO \"x\"|ECHO \"x\"",
                           }));
}

TEST_F(ReadListenerTest, HearsNothingOfABadHeaderNorAfterIt) {
  TEventsText text(
      "EVENT ONE TYPE NONE\n"
      "  ECHO \"1\"\n"
      "END\n"
      "EVENT TWO GROUP 300 TYPE NONE\n"
      "  ECHO \"2\"\n"
      "END\n");
  std::optional<TReadError> error;
  EXPECT_EQ(ReadHeard(text, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ExitCode(), 1);
  EXPECT_EQ(Recorder.Seen, (std::vector<std::string>{"header 1 EVENT ONE TYPE NONE|EVENT ONE TYPE NONE|NONE|",
                                                     "command 2   ECHO \"1\"|ECHO \"1\""}));
}

}  // namespace
