// The files the daemon reads and writes, treated roughly from the outside: a log file that
// another program appends to and empties, a FIFO as log file, an events file that never
// ends, a last-run file left by a kill and shared by two daemons, and a "!" flag whose
// name is taken by a directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "log/format.h"
#include "log/messages.h"
#include "tests/e2e/daemon_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Each expected text must follow the previous one.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t position = 0;
  for (const std::string& part : parts) {
    position = text.find(part, position);
    if (position == std::string::npos) return false;
    position += part.size();
  }
  return true;
}

TEST(Files, LogFileThatAnotherProgramAppendsToAndEmptiesKeepsEveryLine) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT KICK TYPE SEMAPHORE \\SEM32\\E2E\\KICK\n  ECHO \"kicked\"\nEND\n");
  daemon.Start({"/log=tav.log"});
  const auto logHolds = [&](const std::string& utf8) {
    return testing_support::WaitUntil(
        [&] { return daemon.Dir.Read("tav.log").find(Cp866(utf8)) != std::string::npos; }, 10000);
  };
  ASSERT_TRUE(logHolds("Hить обpаботки семафоpов запущена."));
  std::ofstream(daemon.Dir.File("tav.log"), std::ios::app) << "a line of another program\n";
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\KICK"}).exitCode, 0);
  ASSERT_TRUE(logHolds("Гpуппа 0 - Событие KICK выполнено."));
  EXPECT_TRUE(InOrder(daemon.Dir.Read("tav.log"), {"a line of another program\n", "] kicked"}));

  // As logrotate's copytruncate leaves it.
  std::filesystem::resize_file(daemon.Dir.File("tav.log"), 0);
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\KICK"}).exitCode, 0);
  ASSERT_TRUE(logHolds("Гpуппа 0 - Событие KICK выполнено."));
  ASSERT_TRUE(daemon.Stop());
  const std::string log = daemon.Dir.Read("tav.log");
  EXPECT_EQ(log.find('\0'), std::string::npos);
  EXPECT_EQ(log.rfind(Cp866("+ "), 0), 0u) << log.substr(0, 40);
  EXPECT_NE(log.find(Cp866("Выход.")), std::string::npos);
}

TEST(Files, FifoAsLogFileLeavesTheDaemonOnTheScreen) {
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing to do\n");
  ASSERT_EQ(mkfifo(daemon.Dir.File("tav.log").c_str(), 0600), 0);
  auto& running = daemon.Start({"/log=tav.log"});
  ASSERT_TRUE(daemon.WaitForOutput("Конфигуpация пpочитана."));
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(running.ExitCode(), 0);
  EXPECT_NE(daemon.Output().find(Cp866("Выход.")), std::string::npos);
}

// A daemon whose address space is bounded: reading without end shows as a failure, not
// as a machine filled up. A sanitizer's shadow memory needs far more address space than
// any bound, so sanitizer builds run without one.
testing_support::ChildSetup Bounded() {
  testing_support::ChildSetup setup;
  if (!testing_support::kAddressSanitizer && !testing_support::kThreadSanitizer) setup.addressSpace = std::size_t{1} << 30;
  return setup;
}

TEST(Files, EventsFileThatIsNotARegularFileIsRefusedAtOnce) {
  DaemonFixture daemon;
  ASSERT_EQ(mkfifo(daemon.Dir.File("events.fifo").c_str(), 0600), 0);
  for (const std::string config : {"/dev/zero", "events.fifo"}) {
    const std::string outputName = std::filesystem::path(config).filename().string() + ".txt";
    auto& refused = daemon.Start({"/config=" + config}, outputName, Bounded());
    ASSERT_TRUE(refused.WaitExit(10000)) << config;
    EXPECT_EQ(refused.ExitCode(), 5) << config;
    const std::string output = daemon.Output(outputName);
    EXPECT_NE(output.find("the events file \"" + config + "\" is not a regular file"), std::string::npos) << output;
    EXPECT_EQ(output.find(Cp866("Конфигуpация пpочитана.")), std::string::npos) << config;
  }
}

TEST(Files, EndOfTextStopsReadingTheEventsFile) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT STARTUP TYPE NONE\n  ECHO \"read\"\nEND\n\x1A" "EVENT BROKEN TYPE SOMETIMES\n");
  // Far more after the end of the text than the daemon may take.
  std::filesystem::resize_file(daemon.Dir.File("events.tav"), std::uintmax_t{8} << 30);
  auto& running = daemon.Start({}, "out.txt", Bounded());
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие STARTUP выполнено.")) << daemon.Output();
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(running.ExitCode(), 0);
}

// The records of a last-run file: the names counted, and whether the file holds exactly
// them (no record cut off, nothing beyond).
struct TStore {
  std::int32_t Count = -1;
  std::vector<std::string> Names;
  bool Exact = false;
};

TStore ReadStore(const std::string& bytes) {
  TStore store;
  if (bytes.size() < 4) return store;
  store.Count = static_cast<std::int32_t>(static_cast<unsigned char>(bytes[0]) |
                                          static_cast<unsigned char>(bytes[1]) << 8 |
                                          static_cast<unsigned char>(bytes[2]) << 16 |
                                          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24);
  std::size_t at = 4;
  for (std::int32_t i = 0; i < store.Count && at < bytes.size(); ++i) {
    const std::size_t length = static_cast<unsigned char>(bytes[at]);
    if (at + 1 + length + 4 > bytes.size()) return store;
    store.Names.push_back(bytes.substr(at + 1, length));
    at += 1 + length + 4;
  }
  store.Exact = store.Names.size() == static_cast<std::size_t>(store.Count) && at == bytes.size();
  return store;
}

std::string Record(const std::string& name) { return static_cast<char>(name.size()) + name + std::string(4, '\0'); }

// The file counts the wanted names, each once, and holds nothing else.
void ExpectEachNameOnce(const std::string& bytes, const std::vector<std::string>& wanted) {
  const TStore store = ReadStore(bytes);
  EXPECT_EQ(store.Count, static_cast<std::int32_t>(wanted.size()));
  EXPECT_TRUE(store.Exact);
  std::map<std::string, int> seen;
  for (const std::string& name : store.Names) ++seen[name];
  for (const std::string& name : wanted) EXPECT_EQ(seen[name], 1) << name;
}

std::string TimeEvents(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "EVENT T" + std::to_string(i) + " TYPE EVERY 12:00\nEND\n";
  return text;
}

std::vector<std::string> TimeEventNames(int from, int to) {
  std::vector<std::string> names;
  for (int i = from; i < to; ++i) names.push_back("T" + std::to_string(i));
  return names;
}

// A daemon killed after it wrote a new record but before it counted it leaves the record
// beyond Count. The next start writes over it instead of counting one name twice.
TEST(Files, RecordLeftBeyondCountByAKillIsNotStoredTwice) {
  DaemonFixture daemon;
  daemon.WriteEvents(TimeEvents(0, 4));
  daemon.Dir.Write("events.las", std::string("\x01\x00\x00\x00", 4) + Record("T0") + Record("T1"));
  daemon.Start({"/saveevents=events.las"});
  const std::vector<std::string> names = TimeEventNames(0, 4);
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return ReadStore(daemon.Dir.Read("events.las")).Names.size() == names.size(); }, 15000));
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие T3 выполнено.", 15000));
  ASSERT_TRUE(daemon.Stop());
  ExpectEachNameOnce(daemon.Dir.Read("events.las"), names);
}

TEST(Files, TwoDaemonsShareOneLastRunFile) {
  DaemonFixture daemon;
  daemon.Dir.Write("first.tav", TimeEvents(0, 400));
  daemon.Dir.Write("second.tav", TimeEvents(200, 600));
  testing_support::ChildSetup secondNamespace;
  secondNamespace.environment = {{"TARVONEL_NAMESPACE", testing_support::TestNamespace() + "-second"}};
  daemon.Start({"/config=first.tav", "/saveevents=shared.las"}, "first.txt");
  auto& second = daemon.Start({"/config=second.tav", "/saveevents=shared.las"}, "second.txt", secondNamespace);
  const std::vector<std::string> names = TimeEventNames(0, 600);
  // A name of both files runs in the daemon that stores it first; the other finds the run
  // recorded and waits for the next period.
  const bool complete = testing_support::WaitUntil(
      [&] { return ReadStore(daemon.Dir.Read("shared.las")).Names.size() >= names.size(); }, 60000);
  testing_support::RunProgram(testing_support::BinaryPath("exittav"), {}, daemon.Dir.Path(), 10000, secondNamespace);
  EXPECT_TRUE(second.WaitExit(10000));
  ASSERT_TRUE(daemon.Stop());
  EXPECT_TRUE(complete);
  ExpectEachNameOnce(daemon.Dir.Read("shared.las"), names);
}

// The Count of a last-run file; -1 while it has fewer than four bytes or does not exist.
std::int32_t CountOf(const std::string& file) {
  char bytes[4];
  std::ifstream in(file, std::ios::binary);
  if (!in.read(bytes, sizeof bytes)) return -1;
  return ReadStore(std::string(bytes, sizeof bytes)).Count;
}

// The last-run file renamed while a pass writes it: the rest of the pass, and the runs of
// the group thread, go to a new file under the name; the renamed file keeps what it had
// (and at most the one operation under way at the rename).
TEST(Files, LastRunFileRenamedDuringAPassGetsNoMoreRecords) {
  constexpr int kEvents = 20000;
  DaemonFixture daemon;
  daemon.WriteEvents(TimeEvents(0, kEvents));
  daemon.Start({"/saveevents=runs.las"});
  const std::string runs = daemon.Dir.File("runs.las");
  // A pass that is under way has written some records but not all. One that has ended
  // before it was caught is tried again: with its file renamed, the next pass (5 s later)
  // writes every record afresh.
  std::string moved;
  std::int32_t countAtRename = -1;
  for (int attempt = 0; attempt < 4 && moved.empty(); ++attempt) {
    std::int32_t seen = -1;
    ASSERT_TRUE(testing_support::WaitUntil([&] { return (seen = CountOf(runs)) > 0; }, 60000)) << attempt;
    const std::string target = daemon.Dir.File("moved" + std::to_string(attempt) + ".las");
    std::filesystem::rename(runs, target);
    const std::int32_t count = CountOf(target);
    if (count < kEvents - 1) {
      moved = target;
      countAtRename = count;
    }
  }
  ASSERT_FALSE(moved.empty()) << "no pass was caught under way";
  EXPECT_TRUE(testing_support::WaitUntil([&] { return CountOf(runs) == kEvents; }, 60000)) << CountOf(runs);
  ASSERT_TRUE(daemon.Stop(30000));
  EXPECT_LE(CountOf(moved), countAtRename + 1);
  ExpectEachNameOnce(daemon.Dir.Read("runs.las"), TimeEventNames(0, kEvents));
}

// A "!" flag whose name a directory has taken cannot be created: the event does not run,
// neither at once nor in a later pass.
TEST(Files, FlagWhoseNameIsADirectoryDoesNotRunItsEvent) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT TAKEN TYPE FLAG !taken.flg PREPROCESS\n  ECHO \"taken ran\"\nEND\n"
      "EVENT MARK TYPE FLAG mark.flg\n  ECHO \"mark ran\"\nEND\n");
  std::filesystem::create_directory(daemon.Dir.File("taken.flg"));
  daemon.Start();
  const TArg name[] = {TArg("TAKEN")};
  const std::string cannot = FormatText(MessageText(str_CantEvaluateFlag), name);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return daemon.Output().find(cannot) != std::string::npos; }, 15000))
      << daemon.Output();
  // A pass that finds the mark has asked the other flag too.
  daemon.Dir.Write("mark.flg", "");
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие MARK выполнено.", 15000));
  ASSERT_TRUE(daemon.Stop());
  const std::string out = daemon.Output();
  EXPECT_EQ(out.find("taken ran"), std::string::npos);
  EXPECT_EQ(out.find(cannot), out.rfind(cannot));
}

}  // namespace
