// The log file: lines are appended to what the file holds, also after another program
// appended to it or emptied it, closing and opening again leaves out what was said in
// between, a file that cannot be opened leaves the screen.

#include "log/log_file.h"

#include <gtest/gtest.h>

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

}  // namespace
