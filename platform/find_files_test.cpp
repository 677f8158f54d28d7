// Wildcard search: what matches, what never does (directories), and the search handles.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ScratchDir;

namespace {

// Runs DosFindFirst, DosFindNext and DosFindClose against real files in a scratch folder and
// compares names, counts, attributes and return codes. FindAll walks a search one entry per call
// and gives a set, so the tests don't depend on the order of the results; FindAtOnce makes a
// single call and gives the entries themselves. Both pass this mask, which leaves out
// FILE_DIRECTORY. The fixture rebuilds the folder "in" before each test, and tests that need other
// folders make them beside it.
constexpr ULONG MaskAttributes = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

// Every name a search finds, one entry per call, as the mask events ask.
std::set<std::string> FindAll(const std::string& pattern, APIRET* firstRc = nullptr) {
  std::set<std::string> names;
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found{};
  ULONG count = 1;
  APIRET rc = DosFindFirst(pattern.c_str(), &hdir, MaskAttributes, &found, sizeof(found), &count, FIL_STANDARD);
  // Stored before the early return, so a caller can tell an empty folder from a missing one: both
  // give an empty set.
  if (firstRc != nullptr) *firstRc = rc;
  if (rc != NO_ERROR) return names;
  while (rc == NO_ERROR) {
    EXPECT_EQ(count, 1u);
    names.insert(found.achName);
    // count goes in as the number wanted and comes back as the number delivered, so it is set
    // again before each call.
    count = 1;
    rc = DosFindNext(hdir, &found, sizeof(found), &count);
  }
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
  return names;
}

// One DosFindFirst into a buffer with room for capacity entries, asking for wanted.
std::vector<FILEFINDBUF3> FindAtOnce(const std::string& pattern, ULONG capacity, ULONG wanted) {
  std::vector<FILEFINDBUF3> found(capacity);
  HDIR hdir = HDIR_CREATE;
  ULONG count = wanted;
  EXPECT_EQ(DosFindFirst(pattern.c_str(), &hdir, MaskAttributes, found.data(),
                         static_cast<ULONG>(capacity * sizeof(FILEFINDBUF3)), &count, FIL_STANDARD),
            NO_ERROR);
  EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
  // count now holds what was delivered: room for 10 with two matches leaves a vector of 2.
  found.resize(count);
  return found;
}

class FindFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(dir.File("in").c_str(), 0700);
    for (const char* name : {"in/a.dat", "in/b.dat", "in/c.txt", "in/.hidden.dat", "in/abc.tot", "in/noext"}) {
      dir.Write(name, "x");
    }
    // Its name fits "*.dat", so only its being a directory can keep it out of the results.
    mkdir(dir.File("in/sub.dat").c_str(), 0700);
    // The target is relative to "in", so this link leads to a regular file and is expected among
    // the matches; the dangling one is expected nowhere.
    symlink("a.dat", dir.File("in/link.dat").c_str());
    symlink("missing", dir.File("in/dangling.dat").c_str());
  }
  std::string In(const std::string& pattern) const { return dir.File("in/" + pattern); }
  ScratchDir dir;
};

struct PatternCase {
  const char* pattern;
  std::set<std::string> expected;
};

// In "a?c*.t?t" the "?" takes the b of abc.tot, "*" takes nothing and "t?t" takes tot. "*.*" needs
// a real dot, so noext drops out, and "C.TXT" finds nothing because case counts.
TEST_F(FindFiles, WildcardsMatchRegularFilesOfEveryKindButNoDirectories) {
  const PatternCase cases[] = {
      {"*.dat", {"a.dat", "b.dat", ".hidden.dat", "link.dat"}},
      {"?.dat", {"a.dat", "b.dat"}},
      {"*", {"a.dat", "b.dat", "c.txt", ".hidden.dat", "abc.tot", "noext", "link.dat"}},
      {"a?c*.t?t", {"abc.tot"}},
      {"*.t*", {"c.txt", "abc.tot"}},
      {"c.txt", {"c.txt"}},
      {"C.TXT", {}},
      {"*.*", {"a.dat", "b.dat", "c.txt", ".hidden.dat", "abc.tot", "link.dat"}},
      {"sub.dat", {}},
      {"sub.*", {}},
      {"*.bak", {}},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(FindAll(In(c.pattern)), c.expected) << c.pattern;
  }
}

TEST_F(FindFiles, TwoMatchesAreFoundOneAfterTheOtherByNameOnly) {
  mkdir(dir.File("two").c_str(), 0700);
  dir.Write("two/first.job", "1");
  dir.Write("two/second.job", "2");
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found{};
  ULONG count = 1;
  ASSERT_EQ(DosFindFirst(dir.File("two/*.job").c_str(), &hdir, MaskAttributes, &found, sizeof(found), &count,
                         FIL_STANDARD),
            NO_ERROR);
  EXPECT_NE(hdir, HDIR_CREATE);
  EXPECT_EQ(count, 1u);
  // Copied out, since the next call reuses the same buffer.
  const std::string first = found.achName;
  ASSERT_EQ(DosFindNext(hdir, &found, sizeof(found), &count), NO_ERROR);
  const std::set<std::string> both = {first, found.achName};
  EXPECT_EQ(both, (std::set<std::string>{"first.job", "second.job"}));
  EXPECT_EQ(DosFindNext(hdir, &found, sizeof(found), &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
  EXPECT_EQ(DosFindClose(hdir), ERROR_INVALID_HANDLE);
}

TEST_F(FindFiles, ADirectoryThatMatchesThePatternIsNotFound) {
  mkdir(dir.File("only").c_str(), 0700);
  mkdir(dir.File("only/queue.dat").c_str(), 0700);
  APIRET rc = NO_ERROR;
  EXPECT_TRUE(FindAll(dir.File("only/*.dat"), &rc).empty());
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  // Without a wildcard the directory's exact name ends the same way, as no match.
  EXPECT_TRUE(FindAll(dir.File("only/queue.dat"), &rc).empty());
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
}

TEST_F(FindFiles, ManyEntriesArriveInOneCallWhenTheBufferHoldsThem) {
  EXPECT_EQ(FindAtOnce(In("?.dat"), 10, 10).size(), 2u);
  // A buffer with room for one entry gets one, however many are asked for.
  EXPECT_EQ(FindAtOnce(In("?.dat"), 1, 10).size(), 1u);
}

TEST_F(FindFiles, AttributesTellHiddenAndReadOnlyFiles) {
  chmod(In("b.dat").c_str(), 0444);
  const std::vector<FILEFINDBUF3> found = FindAtOnce(In("*.dat"), 10, 10);
  EXPECT_EQ(found.size(), 4u);
  for (const FILEFINDBUF3& entry : found) {
    const std::string name = entry.achName;
    // Compared as booleans, so the flag must be set on the one named file and clear on the other
    // three.
    EXPECT_EQ((entry.attributes & FILE_HIDDEN) != 0, name == ".hidden.dat") << name;
    EXPECT_EQ((entry.attributes & FILE_READONLY) != 0, name == "b.dat") << name;
    EXPECT_EQ(entry.attributes & FILE_DIRECTORY, 0u) << name;
  }
}

TEST_F(FindFiles, WildcardsInTheDirectoryPartAreTakenLiterally) {
  APIRET rc = NO_ERROR;
  // Were "?" expanded here, "i?" would fit "in" and find its a.dat.
  EXPECT_TRUE(FindAll(dir.File("i?/a.dat"), &rc).empty());
  EXPECT_EQ(rc, ERROR_PATH_NOT_FOUND);
  mkdir(dir.File("i?").c_str(), 0700);
  dir.Write("i?/x.dat", "x");
  // Now a folder is literally called "i?"; names from "in" would show up beside x.dat if the
  // pattern reached there too.
  EXPECT_EQ(FindAll(dir.File("i?/*.dat")), (std::set<std::string>{"x.dat"}));
}

TEST_F(FindFiles, AMissingDirectoryIsReported) {
  APIRET rc = NO_ERROR;
  FindAll(dir.File("gone/*.dat"), &rc);
  EXPECT_EQ(rc, ERROR_PATH_NOT_FOUND);
  // A regular file in the folder position gives the same code as a folder that doesn't exist.
  FindAll(In("a.dat/*"), &rc);
  EXPECT_EQ(rc, ERROR_PATH_NOT_FOUND);
}

}  // namespace
