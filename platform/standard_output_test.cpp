// What standard output is: a terminal whose locale reads UTF-8, or the journal named by
// JOURNAL_STREAM; and the lines on standard error, which carry the journal's priority of
// an error when standard error is the journal. Each case runs in a child whose standard
// streams and environment the test chooses.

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

// What WriteStandardError(text) leaves in the file that standard error is, while
// JOURNAL_STREAM names the file of `named` ("error" or "output": a file of its own as
// standard output; "" leaves the variable unset).
std::string ErrorLines(const std::string& named, const std::string& text) {
  testing_support::ScratchDir dir;
  TestChild child([&] {
    const int error = open(dir.File("error").c_str(), O_WRONLY | O_CREAT, 0644);
    const int output = open(dir.File("output").c_str(), O_WRONLY | O_CREAT, 0644);
    if (error < 0 || output < 0 || dup2(error, STDERR_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) return 2;
    struct stat status {};
    if (fstat(named == "output" ? output : error, &status) != 0) return 2;
    if (named.empty()) {
      unsetenv("JOURNAL_STREAM");
    } else {
      setenv("JOURNAL_STREAM", (std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)).c_str(), 1);
    }
    os2::WriteStandardError(text);
    return 0;
  });
  if (child.Ready() != 0) return "(the child could not set up)";
  child.Release();
  return dir.Read("error");
}

TEST(StandardError, LinesCarryTheErrorPriorityWhenStandardErrorIsTheJournal) {
  const std::string line = "tarvonel: the events file \"x.tav\" cannot be read (error 2)\n";
  EXPECT_EQ(ErrorLines("error", line), "<3>" + line);
  EXPECT_EQ(ErrorLines("error", "first\nsecond"), "<3>first\n<3>second\n");
  // Standard output alone in the journal, or no journal: the lines as they are.
  EXPECT_EQ(ErrorLines("output", line), line);
  EXPECT_EQ(ErrorLines("", line), line);
  EXPECT_EQ(ErrorLines("", "no line end"), "no line end\n");
}

}  // namespace
