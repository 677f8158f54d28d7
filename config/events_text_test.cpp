// The events file's text cut into lines, from memory and from disk block by block, also
// where a line or its line end crosses a block; nothing read after the end-of-text byte;
// the files that cannot be read.

#include "config/events_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/reader_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace reader_testing;

// Cuts texts into lines and compares them with the expected ones, then checks how much of a file
// is read and which files are refused. The line cases run twice, through TryOpen on a scratch file
// and on the same bytes in memory, and must agree. This constant has to equal the block size in
// events_text.cpp: the cases that place a line end at a block's edge are built from it and would
// miss the edge if the two differed.
constexpr std::size_t kBlock = 65536;

// AtEnd is asked before each line, so a line end at the very end of the text does not give one
// more empty line. It may also load the next block.
std::vector<std::string> LinesOf(TEventsText& text) {
  std::vector<std::string> lines;
  while (!text.AtEnd()) lines.push_back(text.NextRawLine());
  return lines;
}

// The expected result for a run of bare line ends followed by the word "last".
std::vector<std::string> LinesThenLast(std::size_t empty) {
  std::vector<std::string> lines(empty);
  lines.push_back("last");
  return lines;
}

struct TLineEndCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Lines;
};

class LineEnds : public ::testing::TestWithParam<TLineEndCase> {};

// The same lines from memory and from a file.
TEST_P(LineEnds, SplitTheText) {
  testing_support::ScratchDir dir;
  dir.Write("events.tav", GetParam().Bytes);
  TEventsText::TOpenFailure failure;
  const auto file = TEventsText::TryOpen(dir.File("events.tav"), failure);
  ASSERT_NE(file, nullptr) << failure.Code;
  EXPECT_EQ(LinesOf(*file), GetParam().Lines);
  // Held in one buffer that is never refilled, so only the file above exercises the block edges.
  TEventsText memory(GetParam().Bytes);
  EXPECT_EQ(LinesOf(memory), GetParam().Lines);
}

// In CrLfAcrossTwoBlocks the CR is the last byte of the first block, so the LF is seen only after
// the next block is loaded; it must still count as the same line end. CrAtTheEndOfABlock is the
// opposite: the byte loaded is b, which must be kept. Lines over 255 characters are cut, but the
// rest is skipped up to the line end, even over several blocks. The explicit length 9 keeps the
// zero byte in the string, and the split literals stop a hex escape from taking in the letter
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEnds,
    ::testing::Values(
        TLineEndCase{"CrLfCrAndLf", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        TLineEndCase{"LfCrIsTwoLineEnds", "a\n\rb\n", {"a", "", "b"}},
        TLineEndCase{"EmptyLinesKept", "\n\r\n\n", {"", "", ""}},
        TLineEndCase{"EndOfTextByte", std::string("a\nb\x1A" "c\nd\n"), {"a", "b"}},
        TLineEndCase{"EndOfTextFirst", std::string("\x1A" "a\n"), {}},
        TLineEndCase{"LongLineCut", std::string(300, 'x') + "\nnext", {std::string(255, 'x'), "next"}},
        TLineEndCase{"ExactlyMaximum", std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
        TLineEndCase{"EveryByteOfALinePasses", std::string("a\0\xFF\x8D\tb\r\nc", 9), {std::string("a\0\xFF\x8D\tb", 6), "c"}},
        TLineEndCase{"CrLfAcrossTwoBlocks", std::string(kBlock - 1, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
        TLineEndCase{"CrAtTheEndOfABlock", std::string(kBlock - 1, 'a') + "\rb", {std::string(255, 'a'), "b"}},
        TLineEndCase{"LineEndFirstInABlock", std::string(kBlock, 'a') + "\nb\n", {std::string(255, 'a'), "b"}},
        TLineEndCase{"LineOverManyBlocks", "x\n" + std::string(3 * kBlock + 17, 'y') + "\nz", {"x", std::string(255, 'y'), "z"}},
        TLineEndCase{"ShortLinesAcrossABlock", std::string(kBlock + 1, '\n') + "last", LinesThenLast(kBlock + 1)},
        TLineEndCase{"EndOfTextInTheSecondBlock", std::string(kBlock + 5, '\n') + "\x1A" "after\n", std::vector<std::string>(kBlock + 5, "")},
        TLineEndCase{"NoBytes", "", {}}),
    CaseName);

// Whatever follows the end-of-text byte is never read, however much there is.
TEST(EventsFile, ReadingStopsAtTheEndOfText) {
  testing_support::ScratchDir dir;
  dir.Write("events.tav", "EVENT A TYPE NONE\nEND\n\x1A");
  // Grows the file to 1 GiB behind the end-of-text byte, so that reading on would show clearly in
  // the byte count.
  std::filesystem::resize_file(dir.File("events.tav"), std::uintmax_t{1} << 30);
  // Taken before TryOpen, so that what opening the file reads is counted as well.
  const std::uint64_t before = testing_support::BytesReadSoFar();
  TEventsText::TOpenFailure failure;
  const auto file = TEventsText::TryOpen(dir.File("events.tav"), failure);
  ASSERT_NE(file, nullptr) << failure.Code;
  EXPECT_EQ(LinesOf(*file), (std::vector<std::string>{"EVENT A TYPE NONE", "END"}));
  // One block, and what the count itself is read from.
  EXPECT_LT(testing_support::BytesReadSoFar() - before, 2 * kBlock);
}

struct TRefusedCase {
  const char* Name;
  std::string File;  // in the scratch directory, unless it begins with "/"
  os2::APIRET Code;
};

class UnreadableEventsFiles : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(UnreadableEventsFiles, EndWithTheSystemsCode) {
  testing_support::ScratchDir dir;
  // The folder and the FIFO are made for every row, though only one row uses each.
  mkdir(dir.File("sub").c_str(), 0700);
  mkfifo(dir.File("fifo").c_str(), 0600);
  // The devices have absolute names and are used as they are; the other names are put inside the
  // scratch directory.
  const std::string name = GetParam().File[0] == '/' ? GetParam().File : dir.File(GetParam().File);
  TEventsText::TOpenFailure failure;
  EXPECT_EQ(TEventsText::TryOpen(name, failure), nullptr);
  EXPECT_EQ(failure.Code, GetParam().Code);
}

// A missing file and a missing directory on the way to it give different codes. The rest exist but
// are not regular files, and share access denied. /dev/null is refused like /dev/zero, although it
// would end at once.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableEventsFiles,
                         ::testing::Values(TRefusedCase{"Missing", "missing.tav", os2::ERROR_FILE_NOT_FOUND},
                                           TRefusedCase{"MissingDirectory", "none/events.tav", os2::ERROR_PATH_NOT_FOUND},
                                           TRefusedCase{"Directory", "sub", os2::ERROR_ACCESS_DENIED},
                                           TRefusedCase{"Fifo", "fifo", os2::ERROR_ACCESS_DENIED},
                                           TRefusedCase{"EndlessDevice", "/dev/zero", os2::ERROR_ACCESS_DENIED},
                                           TRefusedCase{"EmptyDevice", "/dev/null", os2::ERROR_ACCESS_DENIED}),
                         CaseName);

}  // namespace
