// One search serves the check and the start: for each PATH, DosSearchPath names the file
// that DosExecPgm then runs, and says not found exactly when the start fails.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <string>

#include "platform/os2.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ScratchDir;

namespace {

class ProgramSearch : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"a", "b", "plain", "dir", "dir/tool", "sub", "loop"}) {
      ASSERT_EQ(mkdir(Dir.File(folder).c_str(), 0700), 0) << folder;
    }
    // Each program tells by its exit code which one ran.
    Program("a/tool", 11);
    Program("b/tool", 12);
    Program("tool", 13);  // in the folder the test runs in
    Program("sub/other", 14);
    Dir.Write("plain/tool", "#!/bin/sh\nexit 99\n");  // no execute permission
    ASSERT_EQ(symlink("tool", Dir.File("loop/tool").c_str()), 0);  // a link to itself
    ASSERT_NE(getcwd(Before, sizeof Before), nullptr);
    ASSERT_EQ(chdir(Dir.Path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(Before), 0); }

  void Program(const std::string& name, int code) {
    Dir.Write(name, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    ASSERT_EQ(chmod(Dir.File(name).c_str(), 0700), 0) << name;
    Codes[name] = code;
  }

  ScratchDir Dir;
  char Before[PATH_MAX] = {};
  std::map<std::string, int> Codes;
};

TEST_F(ProgramSearch, TheFileFoundIsTheFileThatStarts) {
  const std::string a = Dir.File("a");
  const struct {
    std::string path;
    const char* name;
    int code;  // of the program that runs; 0 when none is found
  } cases[] = {
      {"a:b", "tool", 11},
      {"b:a", "tool", 12},
      {a + ":b", "tool", 11},        // absolute and relative entries
      {"missing:b", "tool", 12},     // a folder that is not there
      {"plain:b", "tool", 12},       // a file without execute permission
      {"dir:a", "tool", 11},         // a directory of that name
      {":b", "tool", 13},            // an empty entry is the current folder
      {"b:", "tool", 12},
      {"", "tool", 13},              // a set but empty PATH: the current folder only
      {"loop:b", "tool", 12},        // a loop of symbolic links
      {"loop", "tool", 0},
      {"plain:dir", "tool", 0},
      {"missing", "tool", 0},
      {"a:b", "nothing", 0},
      {"plain", "sub/other", 14},    // a name with a slash is the file itself
      {"a", "plain/tool", 0},
      {"a", "dir/tool", 0},
      {"a", "./tool", 13},
  };
  for (const auto& c : cases) {
    testing_support::ScopedVariable path("PATH", c.path.c_str());
    const std::string label = "PATH=" + c.path + " " + c.name;
    char found[512] = {};
    const APIRET searched = DosSearchPath(SEARCH_ENVIRONMENT, "PATH", c.name, found, sizeof found);

    const std::string args = std::string(c.name) + '\0' + '\0';
    char failed[256] = {};
    RESULTCODES result{};
    const APIRET started = DosExecPgm(failed, sizeof failed, EXEC_SYNC, args.c_str(), nullptr, &result, c.name);

    if (c.code == 0) {
      EXPECT_EQ(searched, ERROR_FILE_NOT_FOUND) << label << " found " << found;
      EXPECT_NE(started, NO_ERROR) << label << " ran with " << result.codeResult;
      continue;
    }
    ASSERT_EQ(searched, NO_ERROR) << label;
    ASSERT_EQ(started, NO_ERROR) << label;
    EXPECT_EQ(static_cast<int>(result.codeResult), c.code) << label;
    // The file the search named is the one that ran.
    std::string named = found;
    if (named.rfind("./", 0) == 0) named = named.substr(2);
    if (named.rfind(Dir.Path() + "/", 0) == 0) named = named.substr(Dir.Path().size() + 1);
    ASSERT_EQ(Codes.count(named), 1u) << label << " found " << found;
    EXPECT_EQ(Codes[named], c.code) << label << " found " << found;
  }
}

}  // namespace
