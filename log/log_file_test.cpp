// The log file: lines are appended to what the file holds, also after another program
// appended to it or emptied it, closing and opening again leaves out what was said in
// between, a file that cannot be opened leaves the screen. A FIFO whose reader stops and a
// full file cost lines, each line whole, never a write that waits; and the name is
// followed when the file is renamed away or removed.

#include "log/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "log/log.h"
#include "platform/os2.h"
#include "platform/test_child.h"
#include "tests/support/process.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_support.h"

namespace {

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override {
    CloseLogFile();
    ResetSettings();
  }

  static std::string Text(str_Type id) { return MessageText(id); }
  // The line texts in the order they stand in the output, each without its prefix.
  static std::vector<std::string> Texts(const std::string& output) {
    std::vector<std::string> texts;
    for (std::size_t start = 0; start < output.size();) {
      std::size_t end = output.find("\n\r", start);
      if (end == std::string::npos) end = output.size();
      const std::string line = output.substr(start, end - start);
      const std::size_t text = line.find("] ");
      texts.push_back(text == std::string::npos ? line : line.substr(text + 2));
      start = end + 2;
    }
    return texts;
  }

  testing_support::ScratchDir Dir;
};

TEST_F(LogFile, LinesAreAppendedToAnExistingFile) {
  Dir.Write("tav.log", "old content\n");
  StartLogFile(Dir.File("tav.log"));
  ASSERT_TRUE(LogFileIsOpen());
  {
    TStdoutCapture screen;
    LogMessage(str_ConfigurationRead);
    LogMessage(str_Exit);
  }
  CloseLogFile();
  const std::string file = Dir.Read("tav.log");
  ASSERT_EQ(file.rfind("old content\n", 0), 0u);
  EXPECT_EQ(Texts(file.substr(12)), (std::vector<std::string>{Text(str_ConfigurationRead), Text(str_Exit)}));
  EXPECT_EQ(file.substr(file.size() - 2), "\n\r");
}

// Another program appends to the file, then empties it (logrotate's copytruncate): its
// line stays, and after the truncation the file holds the next line and nothing before.
TEST_F(LogFile, LinesFollowWhatAnotherProgramDidToTheFile) {
  const std::string name = Dir.File("tav.log");
  StartLogFile(name);
  TStdoutCapture screen;
  LogMessage(str_ConfigurationRead);
  std::ofstream(name, std::ios::app) << "foreign line\n";
  LogMessage({"AFTER"}, str_EchoCommand);
  EXPECT_EQ(Texts(Dir.Read("tav.log")), (std::vector<std::string>{Text(str_ConfigurationRead), "AFTER"}));
  EXPECT_NE(Dir.Read("tav.log").find("\n\rforeign line\n"), std::string::npos);
  std::filesystem::resize_file(name, 0);
  LogMessage({"TRUNCATED"}, str_EchoCommand);
  const std::string file = Dir.Read("tav.log");
  EXPECT_EQ(Texts(file), (std::vector<std::string>{"TRUNCATED"}));
  EXPECT_EQ(file.find('\0'), std::string::npos);
}

TEST_F(LogFile, ClosingAndOpeningAgainLeavesOutTheLinesBetween) {
  StartLogFile(Dir.File("tav.log"));
  TStdoutCapture screen;
  LogMessage(str_ConfigurationRead);
  LogMessage(str_LogFileClosed);
  CloseLogFile();
  LogMessage({"BETWEEN"}, str_EchoCommand);
  OpenLogFile();
  LogMessage(str_LogFileOpened);
  LogMessage({"AFTER"}, str_EchoCommand);
  CloseLogFile();
  EXPECT_EQ(Texts(Dir.Read("tav.log")),
            (std::vector<std::string>{Text(str_ConfigurationRead), Text(str_LogFileClosed), Text(str_LogFileOpened),
                                      "AFTER"}));
  EXPECT_EQ(Texts(screen.Finish()),
            (std::vector<std::string>{Text(str_ConfigurationRead), Text(str_LogFileClosed), "BETWEEN",
                                      Text(str_LogFileOpened), "AFTER"}));
}

TEST_F(LogFile, OpenAndCloseTwiceChangeNothing) {
  StartLogFile(Dir.File("tav.log"));
  OpenLogFile();
  EXPECT_TRUE(LogFileIsOpen());
  CloseLogFile();
  CloseLogFile();
  EXPECT_FALSE(LogFileIsOpen());
  OpenLogFile();
  EXPECT_TRUE(LogFileIsOpen());
}

TEST_F(LogFile, LogOutChoosesTheLinesWritten) {
  LogOut = CharSetOf("!");
  StartLogFile(Dir.File("tav.log"));
  {
    TStdoutCapture screen;
    LogMessage(str_Exit);
    LogMessage({"EVENT"}, str_EventNotFound);
  }
  CloseLogFile();
  const std::vector<std::string> texts = Texts(Dir.Read("tav.log"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(Dir.Read("tav.log").substr(0, 2), "! ");
}

TEST_F(LogFile, FileThatCannotBeOpenedLeavesTheLinesOnTheScreen) {
  const std::string missing = Dir.File("no/such/dir/tav.log");
  StartLogFile(missing);
  EXPECT_FALSE(LogFileIsOpen());
  TStdoutCapture screen;
  LogMessage(str_Exit);
  OpenLogFile();
  LogMessage(str_LogFileOpened);
  EXPECT_EQ(Texts(screen.Finish()), (std::vector<std::string>{Text(str_Exit), Text(str_LogFileOpened)}));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(LogFile, EmptyNameOpensNothing) {
  StartLogFile("");
  OpenLogFile();
  EXPECT_FALSE(LogFileIsOpen());
}

// A second daemon on the same file: the file is held with writes denied to other openers.
TEST_F(LogFile, FileHeldForWritingElsewhereIsNotOpened) {
  const std::string name = Dir.File("tav.log");
  os2::HFILE other = 0;
  os2::ULONG action = 0;
  ASSERT_EQ(os2::DosOpen(name.c_str(), &other, &action, 0, os2::FILE_NORMAL,
                         os2::OPEN_ACTION_CREATE_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS,
                         os2::OPEN_ACCESS_WRITEONLY | os2::OPEN_SHARE_DENYWRITE, nullptr),
            os2::NO_ERROR);
  StartLogFile(name);
  EXPECT_FALSE(LogFileIsOpen());
  os2::DosClose(other);
  OpenLogFile();
  EXPECT_TRUE(LogFileIsOpen());
}

// Writers on several threads while another thread closes and opens the file: every line
// in the file is whole.
TEST_F(LogFile, LinesStayWholeWhileTheFileIsSwitched) {
  constexpr int kWriters = 4;
  constexpr int kSwitches = 20;
  ScreenOut = CharSetOf("");
  StartLogFile(Dir.File("tav.log"));
  std::atomic<bool> done{false};
  std::atomic<int> written{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([&, t] {
      while (!done) {
        LogMessage({"writer " + std::to_string(t)}, str_EchoCommand);
        ++written;
      }
    });
  }
  for (int i = 0; i < kSwitches; ++i) {
    CloseLogFile();
    OpenLogFile();
    // Once kWriters + 1 more lines have ended, some writer began and ended a line while
    // the file was open, so each opening adds at least one line.
    const int seen = written;
    while (written < seen + kWriters + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  done = true;
  for (std::thread& writer : writers) writer.join();
  CloseLogFile();
  const std::string file = Dir.Read("tav.log");
  ASSERT_FALSE(file.empty());
  const std::vector<std::string> texts = Texts(file);
  EXPECT_GE(texts.size(), static_cast<std::size_t>(kSwitches));
  for (const std::string& text : texts) EXPECT_EQ(text.rfind("writer ", 0), 0u) << text;
  EXPECT_EQ(file.substr(file.size() - 2), "\n\r");
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string Numbered(int i) { return "line " + std::to_string(100000 + i); }

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// A FIFO whose reader keeps it open and reads nothing: once the FIFO is full its lines are
// dropped instead of waiting, the screen says so once, and once the reader reads again the
// file first gets a note of how many were dropped. Every line the reader gets is whole.
TEST_F(LogFile, FifoWhoseReaderStopsDropsLinesInsteadOfWaiting) {
  constexpr int kLines = 4000;  // far more than a FIFO holds
  const std::string name = Dir.File("tav.log");
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  const int reader = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  StartLogFile(name);
  ASSERT_TRUE(LogFileIsOpen());
  TStdoutCapture screen;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) LogMessage({Numbered(i)}, str_EchoCommand);
    done = true;
  });
  const bool finished = testing_support::WaitUntil([&] { return done.load(); }, 30000);
  // A writer that waits is set free by reading, so that the test can end.
  std::string received;
  while (!done) {
    received += ReadAll(reader);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  writer.join();
  ASSERT_TRUE(finished) << "a write to the full FIFO waited";
  received += ReadAll(reader);
  LogMessage({"AFTER"}, str_EchoCommand);
  received += ReadAll(reader);
  close(reader);
  CloseLogFile();
  const std::string shown = screen.Finish();

  const std::vector<std::string> texts = Texts(received);
  ASSERT_GE(texts.size(), 3u);
  std::size_t kept = 0;
  for (std::size_t i = 0; i + 2 < texts.size(); ++i) {
    EXPECT_EQ(texts[i].rfind("line 1", 0), 0u) << texts[i];
    ++kept;
  }
  EXPECT_LT(kept, static_cast<std::size_t>(kLines));
  // The file tells where its gap is, before the first line it takes again.
  const std::string resumed = "Ошибка записи в лог-файл " + name + ": пропущено строк: " + std::to_string(kLines - kept) + ".";
  EXPECT_EQ(texts[texts.size() - 2], ToCp866(resumed));
  EXPECT_EQ(texts.back(), "AFTER");
  EXPECT_EQ(received.substr(received.size() - 2), "\n\r");

  const std::string dropping = ToCp866("Ошибка записи в лог-файл " + name + " (код 231), строки пропускаются.");
  EXPECT_EQ(CountOf(shown, dropping), 1u) << shown.substr(0, 400);
  EXPECT_EQ(CountOf(shown, ToCp866(resumed)), 1u);
  // The screen has every line.
  EXPECT_EQ(CountOf(shown, "] line 1"), static_cast<std::size_t>(kLines));
}

// A line that the file takes only in part (the file size limit; a full disk alike) leaves
// nothing of itself: once the file takes lines again, the next line starts a line of its
// own. Run in a child, whose file size limit the test sets.
TEST_F(LogFile, LineCutShortByAFullFileLeavesNothingOfItself) {
  const std::string name = Dir.File("tav.log");
  testing_support::TestChild child([&] {
    signal(SIGXFSZ, SIG_IGN);
    ScreenOut = CharSetOf("");
    StartLogFile(name);
    if (!LogFileIsOpen()) return 2;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 1000;  // not a multiple of the line's length: one line is cut
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    for (int i = 0; i < 40; ++i) LogMessage({Numbered(i)}, str_EchoCommand);
    limit.rlim_cur = unlimited;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    for (int i = 40; i < 50; ++i) LogMessage({Numbered(i)}, str_EchoCommand);
    CloseLogFile();
    return 0;
  });
  ASSERT_EQ(child.Ready(), 0);
  child.Release();
  const std::string file = Dir.Read("tav.log");
  ASSERT_EQ(file.substr(file.size() - 2), "\n\r");
  const std::vector<std::string> texts = Texts(file);
  // The lines that fitted, then the lines after the limit was raised, each whole.
  std::vector<std::string> expected;
  std::size_t kept = 0;
  while (kept < texts.size() && texts[kept] == Numbered(static_cast<int>(kept))) ++kept;
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, 40u);
  for (std::size_t i = 0; i < kept; ++i) expected.push_back(Numbered(static_cast<int>(i)));
  expected.push_back(ToCp866("Ошибка записи в лог-файл " + name + ": пропущено строк: " + std::to_string(40 - kept) + "."));
  for (int i = 40; i < 50; ++i) expected.push_back(Numbered(i));
  EXPECT_EQ(texts, expected);
}

// Writers keep writing while the file is renamed away (as logrotate does with "create"):
// within about a second the lines go to a new file of the old name, and every line is in
// one of the two files, once, in order.
TEST_F(LogFile, RenamedFileIsFollowedByItsNameAndNoLineIsLost) {
  ScreenOut = CharSetOf("");
  const std::string name = Dir.File("tav.log");
  const std::string rotated = Dir.File("tav.log.1");
  StartLogFile(name);
  int next = 0;
  const auto write = [&](int count) {
    for (int i = 0; i < count; ++i) LogMessage({Numbered(next++)}, str_EchoCommand);
  };
  write(2000);
  std::filesystem::rename(name, rotated);
  write(2000);
  // No signal, no call: the writes themselves look at the name once a second.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        write(50);
        return std::filesystem::exists(name) && std::filesystem::file_size(name) > 0;
      },
      20000));
  write(2000);
  CloseLogFile();
  const std::vector<std::string> before = Texts(Dir.Read("tav.log.1"));
  const std::vector<std::string> after = Texts(Dir.Read("tav.log"));
  EXPECT_GE(before.size(), 2000u);
  EXPECT_GE(after.size(), 2000u);
  std::vector<std::string> all = before;
  all.insert(all.end(), after.begin(), after.end());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(next));
  for (int i = 0; i < next; ++i) ASSERT_EQ(all[static_cast<std::size_t>(i)], Numbered(i));
}

// The file is held with writes denied to others wherever the lines go: after a removal the
// new file is, and the removed one is let go. A name that another writer holds is not
// taken: the lines stay where they went until it is free.
TEST_F(LogFile, FollowingTheNameKeepsTheFileToItself) {
  ScreenOut = CharSetOf("");
  const std::string name = Dir.File("tav.log");
  const auto openForWriting = [](const std::string& file, os2::HFILE* handle) {
    os2::ULONG action = 0;
    return os2::DosOpen(file.c_str(), handle, &action, 0, os2::FILE_NORMAL,
                        os2::OPEN_ACTION_CREATE_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS,
                        os2::OPEN_ACCESS_WRITEONLY | os2::OPEN_SHARE_DENYWRITE, nullptr);
  };
  StartLogFile(name);
  LogMessage({"FIRST"}, str_EchoCommand);
  std::filesystem::rename(name, Dir.File("old.log"));
  os2::HFILE other = 0;
  ASSERT_EQ(openForWriting(name, &other), os2::NO_ERROR);
  FollowLogFileName();
  LogMessage({"SECOND"}, str_EchoCommand);
  os2::DosClose(other);
  FollowLogFileName();
  LogMessage({"THIRD"}, str_EchoCommand);
  EXPECT_EQ(Texts(Dir.Read("old.log")), (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_EQ(Texts(Dir.Read("tav.log")), (std::vector<std::string>{"THIRD"}));
  // The old file is free, the new one is held.
  ASSERT_EQ(openForWriting(Dir.File("old.log"), &other), os2::NO_ERROR);
  os2::DosClose(other);
  EXPECT_EQ(openForWriting(name, &other), os2::ERROR_SHARING_VIOLATION);

  std::filesystem::remove(name);
  FollowLogFileName();
  LogMessage({"FOURTH"}, str_EchoCommand);
  EXPECT_EQ(Texts(Dir.Read("tav.log")), (std::vector<std::string>{"FOURTH"}));
  // The same file under its name: nothing changes.
  FollowLogFileName();
  LogMessage({"FIFTH"}, str_EchoCommand);
  EXPECT_EQ(Texts(Dir.Read("tav.log")), (std::vector<std::string>{"FOURTH", "FIFTH"}));
}

}  // namespace
