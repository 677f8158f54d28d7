// Replacing a file's contents whole: a new file, a replaced one that an open reader still
// sees unchanged, and a folder that is missing, which leaves nothing behind.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/os2.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ScratchDir;

std::size_t EntriesOf(const std::string& folder) {
  std::size_t count = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++count;
  }
  closedir(dir);
  return count;
}

TEST(ReplaceFileContents, WritesANewFileAndReplacesAnOldOneWhole) {
  ScratchDir dir;
  const std::string name = dir.File("metrics.prom");
  ASSERT_EQ(os2::ReplaceFileContents(name.c_str(), "first\n"), os2::NO_ERROR);
  EXPECT_EQ(dir.Read("metrics.prom"), "first\n");

  // A reader that opened the old file goes on reading the old contents.
  std::ifstream reader(name);
  struct stat before {};
  ASSERT_EQ(stat(name.c_str(), &before), 0);
  ASSERT_EQ(os2::ReplaceFileContents(name.c_str(), "second, longer\n"), os2::NO_ERROR);
  std::stringstream old;
  old << reader.rdbuf();
  EXPECT_EQ(old.str(), "first\n");
  EXPECT_EQ(dir.Read("metrics.prom"), "second, longer\n");
  struct stat after {};
  ASSERT_EQ(stat(name.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "renamed over, not written in place";
  // No temporary file is left beside it.
  EXPECT_EQ(EntriesOf(dir.Path()), 1u);
}

TEST(ReplaceFileContents, FailsForAMissingFolderOrNoName) {
  ScratchDir dir;
  EXPECT_EQ(os2::ReplaceFileContents(dir.File("missing/metrics.prom").c_str(), "x"), os2::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(os2::ReplaceFileContents("", "x"), os2::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(EntriesOf(dir.Path()), 0u);
}

}  // namespace
