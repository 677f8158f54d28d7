// The log line: its prefix, indentation, LF CR ending and 255 cut, the ScreenOut filter,
// the error reporters and the trace line with its call-site address.

#include "log/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "platform/os2.h"
#include "tests/support/log_times.h"
#include "tests/support/stdout_capture.h"

namespace {

// Every line as if written at 14:03:27.
std::string Timed(std::string text) { return testing_support::LogTimesAs("14:03:27", std::move(text)); }
// Forwards whatever BuildLogLine accepts; the calls here leave out the output form and so get the
// default LF CR ending.
template <typename... Args>
std::string BuiltLine(Args&&... args) {
  return Timed(BuildLogLine(std::forward<Args>(args)...));
}

// Nesting depth and the settings, ScreenOut among them, outlive a test, so they are reset on both
// sides of each one.
class LogLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    NestingDepth = 0;
  }
  void TearDown() override {
    NestingDepth = 0;
    ResetSettings();
  }
};

// The expected text comes from the catalogue, so this pins the layout around it and not the
// wording.
TEST_F(LogLine, ExitOfTheMainThreadIsLaidOutExactly) {
  TStdoutCapture screen;
  LogMessage(str_Exit);
  EXPECT_EQ(Timed(screen.Finish()), "+ 14:03:27 [1] " + std::string(MessageText(str_Exit)) + "\n\r");
}

// The blanks are added to the one that follows the thread number: depth 2 gives three blanks
// before the text.
TEST_F(LogLine, NestingDepthIndentsByOneBlankPerLevel) {
  const struct {
    std::uint16_t Depth;
    const char* Expected;
  } cases[] = {
      {0, "# 14:03:27 [1] text\n\r"},
      {1, "# 14:03:27 [1]  text\n\r"},
      {2, "# 14:03:27 [1]   text\n\r"},
  };
  for (const auto& c : cases) {
    NestingDepth = c.Depth;
    EXPECT_EQ(BuiltLine('#', "text"), c.Expected) << "depth " << c.Depth;
  }
}

// The line end is appended before the cut and gets no protection. The prefix takes 15 bytes, so
// 238 + 2 fills the 255 exactly, 239 loses the CR, 240 loses both, and 250 loses 12 bytes, ten of
// them text.
TEST_F(LogLine, LongTextsAreCutAt255BytesLineEndIncluded) {
  const std::string prefix = "+ 14:03:27 [1] ";
  const struct {
    std::size_t TextLength;
    std::string Ending;  // the last bytes of the line
  } cases[] = {
      {238, "z\n\r"},  // fits exactly with its line end
      {239, "z\n"},    // the CR is cut
      {240, "zz"},     // the whole line end is cut
      {250, "zz"},     // the end of the text is cut as well
  };
  for (const auto& c : cases) {
    TStdoutCapture screen;
    // str_EchoCommand is a bare "%s" of severity '+', so the line holds nothing but the prefix,
    // the text and the line end.
    LogMessage({std::string(c.TextLength, 'z')}, str_EchoCommand);
    const std::string line = Timed(screen.Finish());
    EXPECT_EQ(line.size(), std::min<std::size_t>(255, prefix.size() + c.TextLength + 2)) << c.TextLength;
    EXPECT_EQ(line.rfind(prefix, 0), 0u);
    EXPECT_EQ(line.substr(line.size() - c.Ending.size()), c.Ending) << c.TextLength;
  }
}

// The indentation counts towards the limit: after the 15 bytes of prefix only 240 of the 1000
// blanks fit, and both the text and the line end fall away.
TEST_F(LogLine, DeepNestingStillGivesAShortLine) {
  NestingDepth = 1000;
  const std::string line = BuiltLine('+', "text");
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.find("text"), std::string::npos);
}

TEST_F(LogLine, OtherThreadsShowTheirOwnOrdinal) {
  std::string line;
  os2::TID ordinal = 0;
  // The ordinal belongs to the running thread, so it is read and the line is built inside the
  // lambda. The join comes before the checks, so both variables are complete when the main thread
  // reads them.
  std::thread([&] {
    ordinal = os2::DosCurrentThreadId();
    line = BuiltLine('+', "x");
  }).join();
  EXPECT_NE(ordinal, 1u);
  EXPECT_EQ(line, "+ 14:03:27 [" + std::to_string(ordinal) + "] x\n\r");
}

// ScreenOut holds the severity characters to show. str_Exit is a '+' line and str_EventNotFound a
// '!' line; "x" matches no severity, so nothing appears.
TEST_F(LogLine, ScreenOutChoosesTheLinesShown) {
  const struct {
    const char* Set;
    bool ShowsPlus;
    bool ShowsBang;
  } cases[] = {
      {"!#%*+:", true, true},
      {"!", false, true},
      {"+", true, false},
      {"x", false, false},
  };
  for (const auto& c : cases) {
    ScreenOut = CharSetOf(c.Set);
    TStdoutCapture screen;
    LogMessage(str_Exit);
    LogMessage({"EVENT"}, str_EventNotFound);
    const std::string shown = Timed(screen.Finish());
    EXPECT_EQ(shown.find("+ 14:03:27") != std::string::npos, c.ShowsPlus) << c.Set;
    EXPECT_EQ(shown.find("! 14:03:27") != std::string::npos, c.ShowsBang) << c.Set;
    const std::size_t lines = (c.ShowsPlus ? 1 : 0) + (c.ShowsBang ? 1 : 0);
    // Each line contains exactly one LF, so the count also catches a line the two searches above
    // would miss.
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')), lines) << c.Set;
  }
}

// Two steps of filling: the file name goes into the error text, and the result goes into
// str_Error, which supplies the leading word and the final full stop.
TEST_F(LogLine, LogErrorFillsTheErrorTextIntoTheErrorMessage) {
  TStdoutCapture screen;
  LogError(errParseDelimeterExpected, {"events.tav"});
  EXPECT_EQ(Timed(screen.Finish()),
            "! 14:03:27 [1] " + ToCp866("Ошибка Ожидалось '/' или '-' в строке \"events.tav\".") + "\n\r");
}

TEST_F(LogLine, LogErrorTextTakesOneText) {
  TStdoutCapture screen;
  LogErrorText(errDuplicateTreeEntry, "Log");
  EXPECT_EQ(Timed(screen.Finish()),
            "! 14:03:27 [1] " + ToCp866("Ошибка Повторное значение в дереве: Log.") + "\n\r");
}

TEST_F(LogLine, CannotCreateSemaphoreRingsTheBell) {
  TStdoutCapture screen;
  LogMessage({"S", 285}, str_CannotCreateSem4Event);
  // The bell is the first character of the catalogue text, so it is byte 16, right after the 15
  // bytes of prefix.
  EXPECT_EQ(Timed(screen.Finish()).substr(0, 16), "* 14:03:27 [1] \a");
}

// The empty statement after each call keeps the compiler from turning it into a jump.
[[gnu::noinline]] void TraceFromOneSite() {
  TraceValue("First.Status", "0");
  asm volatile("");
}
// Must stay a separate function: inlined into the test, its call would lie in the test's own code
// and the address check against this function's start would fail.
[[gnu::noinline]] void TraceFromAnotherSite() {
  TraceValue("Second", "text");
  asm volatile("");
}

// The trace shows only the low 32 bits of an address, so the function's address is shortened in
// the same way before the two are compared.
std::uint32_t Low32(void (*function)()) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(function));
}

// Two calls through one function and one through another show that the address depends on the
// place of the call, not on the values traced.
TEST_F(LogLine, TraceValueShowsItsCallSite) {
  TStdoutCapture screen;
  TraceFromOneSite();
  TraceFromOneSite();
  TraceFromAnotherSite();
  const std::string shown = Timed(screen.Finish());
  const std::string prefix = "% 14:03:27 [1] Addr=";
  std::vector<std::string> sites;
  std::vector<std::string> rests;
  for (std::size_t start = 0; start < shown.size();) {
    const std::size_t end = shown.find("\n\r", start);
    // Has to stop the test: with end at npos, end + 2 would wrap round to 1 and the loop would
    // start over without end.
    ASSERT_NE(end, std::string::npos);
    const std::string line = shown.substr(start, end - start);
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The address is eight digits wide, as PtrToHex pads it, so the rest of the line starts at a
    // fixed place.
    sites.push_back(line.substr(prefix.size(), 8));
    rests.push_back(line.substr(prefix.size() + 8));
    start = end + 2;
  }
  // The checks below index up to sites[2], so a wrong count must end the test here.
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(rests[0], " First.Status=0.");
  EXPECT_EQ(rests[2], " Second=text.");
  for (const std::string& site : sites) {
    EXPECT_EQ(site.find_first_not_of("0123456789ABCDEF"), std::string::npos) << site;
  }
  EXPECT_EQ(sites[0], sites[1]);  // one call site, one address
  // Each address lies in the function that called TraceValue, not in TraceValue itself.
  const struct {
    std::string Site;
    std::uint32_t Caller;
  } calls[] = {{sites[0], Low32(&TraceFromOneSite)}, {sites[2], Low32(&TraceFromAnotherSite)}};
  for (const auto& call : calls) {
    const auto site = static_cast<std::uint32_t>(std::stoul(call.Site, nullptr, 16));
    EXPECT_GT(site, call.Caller) << call.Site;
    // The subtraction is unsigned, so an address below the function would wrap to a huge distance
    // and fail too. 4096 bytes is ample for so small a function.
    EXPECT_LT(site - call.Caller, 4096u) << call.Site;
  }
}

// Short values are padded on the left, as 0xABCDEF becomes 00ABCDEF, and long ones lose their
// upper digits: 0x1234567890 drops the leading 12. With a 32-bit uintptr_t the cast drops them
// already, and the result is the same.
TEST(PtrToHex, GivesEightUpperCaseDigitsOfTheLow32Bits) {
  const struct {
    std::uintptr_t Value;
    const char* Expected;
  } cases[] = {
      {0, "00000000"},
      {0xABCDEF, "00ABCDEF"},
      {0xFFFFFFFFu, "FFFFFFFF"},
      {static_cast<std::uintptr_t>(0x1234567890ull), "34567890"},
  };
  for (const auto& c : cases) EXPECT_EQ(PtrToHex(c.Value), c.Expected);
}

// The first row uses three different one-digit values, so swapped fields and missing zeros both
// show.
TEST(TimeString, TwoDigitsEachWithLeadingZeros) {
  const struct {
    os2::BYTE Hours, Minutes, Seconds;
    const char* Expected;
  } cases[] = {
      {9, 5, 7, "09:05:07"},
      {0, 0, 0, "00:00:00"},
      {23, 59, 59, "23:59:59"},
  };
  for (const auto& c : cases) {
    os2::DATETIME moment{};
    moment.hours = c.Hours;
    moment.minutes = c.Minutes;
    moment.seconds = c.Seconds;
    EXPECT_EQ(TimeString(moment), c.Expected);
  }
}

}  // namespace
