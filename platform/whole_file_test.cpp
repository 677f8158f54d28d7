// Whole-file reads of the events file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/os2.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ScratchDir;

namespace {

TEST(WholeFile, EveryByteArrivesUnchanged) {
  ScratchDir dir;
  std::string content = "EVENT A\r\nTYPE NONE\r\n";
  // The length is given because the first byte is a NUL, at which a plain literal would end.
  content += std::string("\0\x1A\xFF\x8D", 4);
  // The file has 100,024 bytes: six full chunks of 16,384 and a last one of 1,720, whose short
  // count ends the reading loop.
  content += std::string(100000, 'x');  // more than one read's worth
  dir.Write("events.tav", content);
  FileBytes bytes{};
  ASSERT_EQ(ReadWholeFile(dir.File("events.tav").c_str(), &bytes), NO_ERROR);
  ASSERT_NE(bytes.data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data), bytes.length), content);
  EXPECT_EQ(DosFreeMem(bytes.data), NO_ERROR);
}

// One byte is allocated for the terminator even here, so the caller has a block to free as with
// any other file.
TEST(WholeFile, AnEmptyFileGivesNoBytesButABlock) {
  ScratchDir dir;
  dir.Write("empty.tav", "");
  FileBytes bytes{};
  ASSERT_EQ(ReadWholeFile(dir.File("empty.tav").c_str(), &bytes), NO_ERROR);
  EXPECT_EQ(bytes.length, 0u);
  EXPECT_EQ(DosFreeMem(bytes.data), NO_ERROR);
}

struct FailureCase {
  const char* name;
  APIRET expected;
};

TEST(WholeFile, NamesThatCannotBeReadGiveTheSystemsCode) {
  ScratchDir dir;
  // A directory can be opened for reading; it is the check after the open that turns it down.
  mkdir(dir.File("sub").c_str(), 0700);
  const FailureCase cases[] = {
      {"missing.tav", ERROR_FILE_NOT_FOUND},
      {"none/events.tav", ERROR_PATH_NOT_FOUND},
      {"sub", ERROR_ACCESS_DENIED},
  };
  for (const FailureCase& c : cases) {
    FileBytes bytes{};
    EXPECT_EQ(ReadWholeFile(dir.File(c.name).c_str(), &bytes), c.expected) << c.name;
    // A failed read hands over no block, so there is nothing to free.
    EXPECT_EQ(bytes.data, nullptr) << c.name;
  }
}

}  // namespace
