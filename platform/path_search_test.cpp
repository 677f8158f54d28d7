// The standard information of a path and the program search of DosSearchPath, in a scratch
// directory with programs, plain files and a directory of the same names.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/os2.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ScratchDir;

namespace {

// Both folders hold a file named plain, but only the one in other has its execute bit set, so a
// search that looked at names alone would stop too early in bin.
class PathSearch : public testing::Test {
 protected:
  void SetUp() override {
    // The folders come first because the files and bin/subdir are made inside them.
    ASSERT_EQ(mkdir(Dir.File("bin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Dir.File("other").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Dir.File("bin/subdir").c_str(), 0700), 0);
    Dir.Write("bin/tool", "#!/bin/sh\n");
    ASSERT_EQ(chmod(Dir.File("bin/tool").c_str(), 0700), 0);
    Dir.Write("bin/plain", "not a program\n");
    Dir.Write("other/plain", "#!/bin/sh\n");
    ASSERT_EQ(chmod(Dir.File("other/plain").c_str(), 0700), 0);
  }

  std::string Search(const std::string& name, APIRET* rc) const {
    // The marker text shows whether the search wrote to the buffer: after a failure it must still
    // be there.
    char found[512] = "unchanged";
    *rc = DosSearchPath(SEARCH_ENVIRONMENT, "TAVCHECK_TEST_PATH", name.c_str(), found, sizeof found);
    return found;
  }

  ScratchDir Dir;
};

TEST_F(PathSearch, FindsTheFirstExecutableFileInTheListedDirectories) {
  const std::string list = Dir.File("bin") + ":" + Dir.File("other");
  testing_support::ScopedVariable path("TAVCHECK_TEST_PATH", list.c_str());
  const struct {
    std::string name;
    APIRET rc;
    std::string found;
  } cases[] = {
      {"tool", NO_ERROR, Dir.File("bin/tool")},
      {"plain", NO_ERROR, Dir.File("other/plain")},  // bin/plain may not be executed
      {"subdir", ERROR_FILE_NOT_FOUND, "unchanged"},  // a directory is no program
      {"missing", ERROR_FILE_NOT_FOUND, "unchanged"},
      {Dir.File("bin/tool"), NO_ERROR, Dir.File("bin/tool")},  // a path is the file itself
      {Dir.File("bin/plain"), ERROR_FILE_NOT_FOUND, "unchanged"},
  };
  // The two rows with a full path contain '/', so the variable's list plays no part in them.
  for (const auto& c : cases) {
    APIRET rc = 0;
    const std::string found = Search(c.name, &rc);
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(PathSearch, AnEmptyEntryIsTheCurrentDirectoryAndNoVariableTheSystemsPath) {
  // This splits into "/nonexistent" and two empty entries, so the plain relative name "tool" is
  // tried as well.
  testing_support::ScopedVariable path("TAVCHECK_TEST_PATH", "/nonexistent::");
  APIRET rc = 0;
  EXPECT_EQ(Search("tool", &rc), "unchanged");  // the test runs elsewhere
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);

  char found[512] = {};
  // An unset variable leads to the confstr path. Which of its directories holds sh depends on the
  // system, so only the "/sh" part is checked.
  EXPECT_EQ(DosSearchPath(SEARCH_ENVIRONMENT, "TAVCHECK_NO_SUCH_VARIABLE", "sh", found, sizeof found), NO_ERROR);
  EXPECT_NE(std::string(found).find("/sh"), std::string::npos) << found;
  // PATH and the buffer are usable in both calls, so the refusal comes from the empty name here
  // and from the control value in the next.
  EXPECT_EQ(DosSearchPath(SEARCH_ENVIRONMENT, "PATH", "", found, sizeof found), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosSearchPath(0, "PATH", "sh", found, sizeof found), ERROR_INVALID_PARAMETER);
}

// A missing last component and a missing folder before it must give different codes, although stat
// reports ENOENT for both: bin/none lies in a folder that exists, none/x does not.
TEST_F(PathSearch, PathInfoTellsDirectoriesFromFilesAndMissingFoldersFromMissingFiles) {
  FILESTATUS3 info{};
  ASSERT_EQ(DosQueryPathInfo(Dir.File("bin").c_str(), FIL_STANDARD, &info, sizeof info), NO_ERROR);
  EXPECT_NE(info.attributes & FILE_DIRECTORY, 0u);
  ASSERT_EQ(DosQueryPathInfo(Dir.File("bin/plain").c_str(), FIL_STANDARD, &info, sizeof info), NO_ERROR);
  EXPECT_EQ(info.attributes & FILE_DIRECTORY, 0u);
  // "not a program" is 13 bytes and the newline makes 14.
  EXPECT_EQ(info.size, 14u);
  EXPECT_EQ(DosQueryPathInfo(Dir.File("bin/none").c_str(), FIL_STANDARD, &info, sizeof info), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosQueryPathInfo(Dir.File("none/x").c_str(), FIL_STANDARD, &info, sizeof info), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosQueryPathInfo(nullptr, FIL_STANDARD, &info, sizeof info), ERROR_INVALID_PARAMETER);
}

// A code without an entry gives a null pointer, not an empty string, so a caller must check before
// printing it.
TEST(ErrorNames, NameAndMeaningOfACode) {
  EXPECT_STREQ(ErrorName(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND");
  EXPECT_STREQ(ErrorMeaning(ERROR_ACCESS_DENIED), "access denied");
  EXPECT_EQ(ErrorName(12345), nullptr);
  EXPECT_EQ(ErrorMeaning(12345), nullptr);
}

}  // namespace
