// What standard output is: a terminal whose locale reads UTF-8, or the journal named by
// JOURNAL_STREAM. Each case runs in a child whose standard output and environment the
// test chooses.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/os2.h"
#include "platform/test_child.h"
#include "tests/support/test_support.h"

using testing_support::TestChild;

namespace {

bool LocaleExists(const char* name) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

// 1 when the terminal test answers true, 0 when false, 2 when the child could not set up.
int TerminalAnswer(bool terminal, const char* locale) {
  TestChild child([&] {
    int out = -1;
    if (terminal) {
      const int master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 2;
      out = open(ptsname(master), O_RDWR | O_NOCTTY);
    } else {
      out = open("/dev/null", O_WRONLY);
    }
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) return 2;
    unsetenv("LANG");
    unsetenv("LC_CTYPE");
    setenv("LC_ALL", locale, 1);
    return os2::StandardOutputIsUtf8Terminal() ? 1 : 0;
  });
  return child.Ready();
}

TEST(StandardOutput, OnlyATerminalWithAUtf8LocaleReadsUtf8) {
  if (!LocaleExists("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_EQ(TerminalAnswer(true, "C.UTF-8"), 1);
  EXPECT_EQ(TerminalAnswer(true, "C"), 0);
  EXPECT_EQ(TerminalAnswer(false, "C.UTF-8"), 0);
  // A locale that is not installed counts as none.
  EXPECT_EQ(TerminalAnswer(true, "xx_XX.UTF-8"), 0);
}

TEST(StandardOutput, TheProcessLocaleStaysAsItIs) {
  const std::string before = setlocale(LC_CTYPE, nullptr);
  os2::StandardOutputIsUtf8Terminal();
  EXPECT_EQ(setlocale(LC_CTYPE, nullptr), before);
}

// The answer for standard output on the file, with JOURNAL_STREAM made of the file's own
// device and inode by stream (null: the variable unset).
int JournalAnswer(const std::string& file, const std::function<std::string(const struct stat&)>& stream) {
  TestChild child([&] {
    const int out = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    struct stat status {};
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || fstat(out, &status) != 0) return 2;
    if (stream) {
      setenv("JOURNAL_STREAM", stream(status).c_str(), 1);
    } else {
      unsetenv("JOURNAL_STREAM");
    }
    return os2::StandardOutputIsJournal() ? 1 : 0;
  });
  return child.Ready();
}

TEST(StandardOutput, TheJournalIsTheFileThatJournalStreamNames) {
  testing_support::ScratchDir dir;
  const std::string file = dir.File("stream");
  const auto device = [](const struct stat& s) { return std::to_string(s.st_dev); };
  const auto inode = [](const struct stat& s) { return std::to_string(s.st_ino); };
  EXPECT_EQ(JournalAnswer(file, [&](const struct stat& s) { return device(s) + ":" + inode(s); }), 1);
  EXPECT_EQ(JournalAnswer(file, nullptr), 0);
  EXPECT_EQ(JournalAnswer(file, [&](const struct stat& s) { return device(s) + ":" + std::to_string(s.st_ino + 1); }), 0);
  EXPECT_EQ(JournalAnswer(file, [&](const struct stat& s) { return std::to_string(s.st_dev + 1) + ":" + inode(s); }), 0);
  EXPECT_EQ(JournalAnswer(file, [&](const struct stat& s) { return device(s) + ":" + inode(s) + "x"; }), 0);
  EXPECT_EQ(JournalAnswer(file, [&](const struct stat& s) { return device(s) + inode(s); }), 0);
  EXPECT_EQ(JournalAnswer(file, [&](const struct stat& s) { return ":" + inode(s); }), 0);
  EXPECT_EQ(JournalAnswer(file, [](const struct stat&) { return std::string(); }), 0);
}

}  // namespace
