// tavcheck from the outside: it reports a broken file as the daemon does, it loads the
// bundled example without a warning, it reads the last-run file the daemon wrote, it sees
// a running daemon with one event busy, and it leaves the namespace and the last-run file
// as they were.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/encoding.h"
#include "log/format.h"
#include "log/messages.h"
#include "tests/e2e/daemon_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The text of the daemon's last line, after its "] ".
std::string LastLineText(const std::string& output) {
  // Cuts at the first "] "; a line without one comes back whole, and empty output gives an empty
  // string, since back() on an empty vector is undefined.
  const auto lines = Lines(output);
  if (lines.empty()) return "";
  const std::size_t bracket = lines.back().find("] ");
  return bracket == std::string::npos ? lines.back() : lines.back().substr(bracket + 2);
}

std::string Catalogue(str_Type id, std::initializer_list<TArg> args) {
  return FormatText(MessageText(id), TArgs(args.begin(), args.size()));
}

// The named objects as tavsem lists them, in order. Every report of a watched thread posts
// the watchdog's semaphore and each drain of its queue resets it, and each pass of the main
// loop posts its heartbeat, so the daemon changes their states on its own: of those objects
// only their kind, name and handles are kept.
std::vector<std::string> NamedObjects(const DaemonFixture& daemon) {
  std::vector<std::string> lines = Lines(daemon.RunTool("tavsem", {"list"}).output);
  for (const std::string beating : {"event\t\\sem32\\tarvonel\\mysem\t", "event\t\\sem32\\tarvonel\\alive\t"}) {
    for (std::string& line : lines) {
      if (line.rfind(beating, 0) != 0) continue;
      const std::size_t state = line.find('\t', beating.size());
      if (state != std::string::npos) line.erase(beating.size(), state + 1 - beating.size());
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Name becomes part of the test's name, so it must be unique and made of letters and digits. Line
// counts from 1 and is where both tools must place the error in Events.
struct TBrokenFile {
  const char* Name;
  std::string Events;
  int Line;
};

class BrokenFiles : public ::testing::TestWithParam<TBrokenFile> {};

// Escapes double quotes only, so the text must hold no backslash or control character. Each
// insertion moves the quote one place right, hence the step of two: in a"b the quote is found at
// 1, moves to 2, and the search goes on at 3.
std::string JsonLiteral(std::string text) {
  for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 2)) text.insert(at, 1, '\\');
  return "\"" + text + "\"";
}

TEST_P(BrokenFiles, GiveTheDaemonsTextAndLine) {
  const TBrokenFile& c = GetParam();
  const struct {
    const char* Charset;
    const char* Language;
  } outputs[] = {{nullptr, nullptr}, {"UTF-8", nullptr}, {"UTF-8", "en"}, {nullptr, "en"}};
  for (const auto& output : outputs) {
    const testing_support::ScopedVariable charset("TARVONEL_CHARSET", output.Charset);
    const testing_support::ScopedVariable language("TARVONEL_LANG", output.Language);
    const std::string where = std::string(output.Charset ? output.Charset : "CP866") + " " +
                              (output.Language ? output.Language : "ru");
    DaemonFixture daemon;
    daemon.WriteEvents(c.Events);
    const auto ran = daemon.RunTool("tarvonel", {"/saveevents=events.las"});
    ASSERT_EQ(ran.exitCode, 1) << where;
    const std::string daemonText = LastLineText(ran.output);
    // "... в стpоке 3." or "... (line 3)."
    const std::string lineEnd = output.Language != nullptr ? " " + std::to_string(c.Line) + ")." : " " + std::to_string(c.Line) + ".";
    ASSERT_TRUE(daemonText.ends_with(lineEnd)) << where << ": " << daemonText;

    const auto checked = daemon.RunTool("tavcheck", {"--last-run", "events.las"});
    EXPECT_EQ(checked.exitCode, 1) << where;
    EXPECT_EQ(Lines(checked.output).front(), "events.tav:" + std::to_string(c.Line) + ": " + daemonText) << where;

    const auto json = daemon.RunTool("tavcheck", {"--json", "--last-run", "events.las"});
    EXPECT_EQ(json.exitCode, 1) << where;
    const std::string utf8 = output.Charset != nullptr ? daemonText : FromCp866(daemonText);
    EXPECT_NE(json.output.find("\"ok\":false,\"error\":{\"line\":" + std::to_string(c.Line) + ",\"text\":" +
                               JsonLiteral(utf8) + "}"),
              std::string::npos)
        << where << ": " << json.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFiles,
    ::testing::Values(
        TBrokenFile{"NoEvent", "; a comment\n\nTASK X TYPE NONE\nEND\n", 3},
        TBrokenFile{"NoClosingQuote", "EVENT X \"open TYPE NONE\nEND\n", 1},
        TBrokenFile{"BadGroup", "EVENT A TYPE NONE\n ECHO \"a\"\nEND\nEVENT X GROUP 1a TYPE NONE\nEND\n", 4},
        TBrokenFile{"BadPriority", "EVENT X PRIORITY 16 TYPE NONE\nEND\n", 1},
        TBrokenFile{"TypeMissing", "EVENT X\nEND\n", 1},
        TBrokenFile{"GroupAfterPriority", "EVENT X PRIORITY 3 GROUP 1 TYPE NONE\nEND\n", 1},
        TBrokenFile{"UnknownType", "EVENT X TYPE SOMETIMES\nEND\n", 1},
        TBrokenFile{"UnknownFlagModifier", "EVENT X TYPE FLAG f.flg now\nEND\n", 1},
        TBrokenFile{"UnknownCommand", "EVENT X TYPE NONE\n  ECHO \"a\"\n  JUMP high\nEND\n", 3},
        TBrokenFile{"RexxWithWords", "EVENT X TYPE NONE\n  REXX say 1\nEND\n", 2},
        TBrokenFile{"UnknownSemaphoreCommand", "EVENT X TYPE NONE\n  SEMAPHORE LOCK \\SEM32\\X\nEND\n", 2},
        TBrokenFile{"EndAfterHeader", "EVENT X TYPE NONE", 2},
        TBrokenFile{"OnlyCommentsAfterHeader", "EVENT X TYPE NONE\n; nothing\n\n", 3},
        TBrokenFile{"TooBigRexxProcedure",
                    "EVENT X TYPE NONE\n  REXX\n" + std::string(40, 'x').append("\n") + [] {
                      std::string lines;
                      for (int i = 0; i < 120; ++i) lines += "  say 'a line of forty characters or so'\n";
                      return lines;
                    }() + "  XXER\nEND\n",
                    105}),
    [](const ::testing::TestParamInfo<TBrokenFile>& info) { return std::string(info.param.Name); });

// The daemon's own line for each ("tarvonel: the events file "x" is not a regular file (error
// 5)") and tavcheck's, which adds what the error number means; a FIFO and a device are
// refused before anything is read from them, so neither tool waits or fills its memory.
TEST(Tavcheck, AFileThatCannotBeReadIsNamedAsTheDaemonNamesIt) {
  DaemonFixture daemon;
  // A plain open of a FIFO for reading blocks until a writer comes, and this one has none. Its
  // owner may read and write it, so "access denied" does not come from its mode.
  ASSERT_EQ(mkfifo(daemon.Dir.File("fifo.tav").c_str(), 0600), 0);
  const struct {
    const char* File;
    const char* Meaning;
  } cases[] = {
      {"missing.tav", "file not found"},
      {".", "access denied"},
      {"fifo.tav", "access denied"},
      {"/dev/zero", "access denied"},
  };
  for (const auto& c : cases) {
    const auto ran = daemon.RunTool("tarvonel", {std::string("/config=") + c.File});
    const std::string daemonLine = Lines(ran.output).back();
    const std::size_t number = daemonLine.rfind(" (error ");
    ASSERT_EQ(daemonLine.rfind("tarvonel: the events file \"", 0), 0u) << daemonLine;
    ASSERT_NE(number, std::string::npos) << daemonLine;
    // The daemon exits with the error number itself, which gives the code that its own line and
    // both forms of tavcheck must carry: an exit code of 5 needs a line ending in " (error 5)".
    const std::string code = std::to_string(ran.exitCode);
    ASSERT_EQ(daemonLine.substr(number), " (error " + code + ")");
    // The prefix "tarvonel: " is 10 characters long, so taking 10 from the position of " (error "
    // leaves the length of the words between them.
    const std::string words = daemonLine.substr(std::string("tarvonel: ").size(), number - 10);

    const auto text = daemon.RunTool("tavcheck", {"--events", c.File});
    EXPECT_EQ(text.exitCode, 2) << c.File;
    EXPECT_EQ(Lines(text.output).front(),
              "tavcheck: " + words + ": " + c.Meaning + " (error " + code + ")");
    const auto json = daemon.RunTool("tavcheck", {"--events", c.File, "--json"});
    EXPECT_EQ(json.exitCode, 2) << c.File;
    EXPECT_NE(json.output.find("\"ok\":false,\"error\":{\"line\":null,\"text\":" +
                               JsonLiteral(words + ": " + c.Meaning + " (error " + code + ")") + "}"),
              std::string::npos)
        << json.output;
  }
}

TEST(Tavcheck, ABadCommandLineGivesTheUsage) {
  DaemonFixture daemon;
  // An unknown option, a count that is no number, and a file name given without --events.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--nosuch"}, {"--next", "x"}, {"events.tav"}}) {
    const auto result = daemon.RunTool("tavcheck", args);
    EXPECT_EQ(result.exitCode, 2) << args[0];
    EXPECT_NE(result.output.find("usage: tavcheck"), std::string::npos) << args[0];
  }
  const auto help = daemon.RunTool("tavcheck", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.output.rfind("usage: tavcheck", 0), 0u);
}

TEST(Tavcheck, TheBundledExampleLoadsWithoutWarnings) {
  DaemonFixture daemon;
  std::ifstream example(testing_support::SourcePath("examples/events.tav"), std::ios::binary);
  std::stringstream text;
  text << example.rdbuf();
  daemon.Dir.Write("events.tav", text.str());
  const auto result = daemon.RunTool("tavcheck", {"--strict", "--last-run", "events.las"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The count is part of the expected line, so adding an event to the example or removing one
  // means changing it here too.
  EXPECT_EQ(Lines(result.output).front(), "events.tav: 8 events, no warnings");
}

TEST(Tavcheck, StrictMakesWarningsFail) {
  DaemonFixture daemon;
  // An hour of 25 is a warning and not an error: the same file gives 0 without --strict and 3 with
  // it, apart from the 1 of a broken file and the 2 of a bad command line.
  daemon.WriteEvents("EVENT A TYPE TIME 25:00\n  ECHO \"a\"\nEND\n");
  EXPECT_EQ(daemon.RunTool("tavcheck", {"--last-run", "events.las"}).exitCode, 0);
  const auto strict = daemon.RunTool("tavcheck", {"--strict", "--last-run", "events.las"});
  EXPECT_EQ(strict.exitCode, 3);
  EXPECT_NE(strict.output.find("events.tav:1: warning: the time of day \"25:00\""), std::string::npos) << strict.output;
}

// Minute numbers as the daemon counts them, read back with the C library, in UTC.
std::string MinuteText(std::int32_t minutes, char separator) {
  // Minute 0 is 1996-01-01 00:00. The cast comes before the multiplication because 60 times a
  // 32-bit count overflows beyond 35791394 minutes.
  const time_t seconds = 820454400 + static_cast<time_t>(minutes) * 60;
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, separator == 'T' ? "%Y-%m-%dT%H:%M" : "%Y-%m-%d %H:%M", &utc);
  return text;
}

// The minute of the name's record in the file; -1 when there is none.
std::int32_t RecordOf(const std::string& bytes, const std::string& name) {
  // Goes through unsigned char, since a plain char may be signed and a byte above 127 would then
  // widen to a huge number.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  // After 4 header bytes come the records: a length byte, the name, a 4-byte value. HOURLY takes 1
  // + 6 + 4 = 11 bytes, so with its record at 4 the next one starts at 15. The size test ends the
  // walk at a record that is cut short.
  for (std::size_t at = 4; at < bytes.size() && at + 1 + byte(at) + 4 <= bytes.size(); at += 1 + byte(at) + 4) {
    if (bytes.substr(at + 1, byte(at)) != name) continue;
    const std::size_t value = at + 1 + name.size();
    // The low byte comes first: 2C 01 00 00 gives 0x012C, which is 300.
    return static_cast<std::int32_t>(byte(value) | byte(value + 1) << 8 | byte(value + 2) << 16 | byte(value + 3) << 24);
  }
  return -1;
}

// The local time twelve hours from now in strftime's format: a time event's window (three
// hours from its start) is then surely closed while the daemon runs, so its first check
// only records it and it never runs beside what a test watches. Read on the clock the
// daemon reads.
std::string HalfADayFromNow(const char* format) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t later = now.tv_sec + 12 * 60 * 60;
  tm local{};
  localtime_r(&later, &local);
  char text[16];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// A time of day at least eight hours from now, between 03:00 and 20:59, so that an hour
// before and after it lie on its day: a daemon started after midnight catches up no run of
// the day before, since its time events take their first start from the day it starts.
std::string DailyTimeFarFromNowAndMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t moment = now.tv_sec + 12 * 60 * 60;
  tm local{};
  localtime_r(&moment, &local);
  if (local.tm_hour >= 21) moment -= 4 * 60 * 60;
  if (local.tm_hour < 3) moment += 4 * 60 * 60;
  localtime_r(&moment, &local);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// The daemon records an EVERY event's run, and a daily event's first check (one period and
// a minute before its next start), which is no run; tavcheck takes both up from there.
TEST(Tavcheck, ReadsTheLastRunFileTheDaemonWrote) {
  const testing_support::ScopedVariable utc("TZ", "UTC0");
  DaemonFixture daemon;
  const std::string daily = DailyTimeFarFromNowAndMidnight();
  daemon.WriteEvents(
      "EVENT HOURLY GROUP 1 TYPE EVERY 01:00\n  ECHO \"hourly\"\nEND\n"
      "EVENT DAILY GROUP 2 TYPE TIME " + daily + "\n  ECHO \"daily\"\nEND\n");
  daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return daemon.Output().find(Catalogue(str_EventExecuted, {1, "HOURLY"})) != std::string::npos; }, 20000));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return RecordOf(daemon.Dir.Read("events.las"), "DAILY") != -1; }, 20000));
  ASSERT_TRUE(daemon.Stop());
  const std::string bytes = daemon.Dir.Read("events.las");
  const std::int32_t ran = RecordOf(bytes, "HOURLY");
  const std::int32_t checked = RecordOf(bytes, "DAILY");
  ASSERT_NE(ran, -1);
  const std::int32_t dailyStart = checked + 24 * 60 + 1;
  ASSERT_EQ(MinuteText(dailyStart, ' ').substr(11), daily);

  // Half an hour later the next start is one period after the recorded run.
  const auto hourly = daemon.RunTool("tavcheck", {"--json", "--last-run", "events.las", "--next", "2", "--at",
                                                  MinuteText(ran + 30, ' ')});
  EXPECT_EQ(hourly.exitCode, 0);
  EXPECT_NE(hourly.output.find("\"last_run\":\"" + MinuteText(ran, 'T') + "\",\"next\":[\"" + MinuteText(ran + 60, 'T') +
                               "\",\"" + MinuteText(ran + 120, 'T') + "\"],\"catch_up\":null"),
            std::string::npos)
      << hourly.output;
  EXPECT_NE(hourly.output.find("\"record\":{\"at\":\"" + MinuteText(ran, 'T') + "\",\"kind\":\"run\"}"),
            std::string::npos)
      << hourly.output;
  // An hour before its start the daily event waits for it; an hour after, it catches it up.
  const auto before = daemon.RunTool("tavcheck", {"--json", "--last-run", "events.las", "--next", "2", "--at",
                                                  MinuteText(dailyStart - 60, ' ')});
  EXPECT_NE(before.output.find("\"last_run\":null,\"next\":[\"" + MinuteText(dailyStart, 'T') + "\",\"" +
                               MinuteText(dailyStart + 24 * 60, 'T') + "\"]"),
            std::string::npos)
      << before.output;
  EXPECT_NE(before.output.find("\"record\":{\"at\":\"" + MinuteText(checked, 'T') + "\",\"kind\":\"first_check\"}"),
            std::string::npos)
      << before.output;
  const auto after = daemon.RunTool("tavcheck", {"--last-run", "events.las", "--next", "1", "--at",
                                                 MinuteText(dailyStart + 60, ' ')});
  EXPECT_NE(after.output.find("    " + MinuteText(dailyStart + 60, ' ') + " (catches up the run due " +
                              MinuteText(dailyStart, ' ') + ")\n"),
            std::string::npos)
      << after.output;
  EXPECT_EQ(daemon.Dir.Read("events.las"), bytes);
}

// A daemon started without a last-run file records STARTUP's run (it has a TIME trigger)
// and, as A runs at once, the run of B that A's RUN makes; tavcheck, asked for a daemon
// started then with no file, predicts both records. B's own time lies twelve hours from
// the start, so its trigger has no part in it.
TEST(Tavcheck, PredictsTheRecordsOfStartupAndOfRun) {
  const testing_support::ScopedVariable utc("TZ", "UTC0");
  const std::string away = HalfADayFromNow("%H:%M");
  DaemonFixture daemon;
  daemon.WriteEvents(std::string("EVENT STARTUP TYPE TIME ") + away + "\n  ECHO \"start\"\nEND\n" +
                     "EVENT A GROUP 1 TYPE EVERY 01:00\n  RUN B\nEND\n" + "EVENT B GROUP 2 TYPE TIME " + away +
                     "\n  ECHO \"b\"\nEND\n");
  daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return daemon.Output().find(Catalogue(str_EventExecuted, {1, "A"})) != std::string::npos; }, 20000));
  ASSERT_TRUE(daemon.Stop());
  const std::string bytes = daemon.Dir.Read("events.las");
  const std::int32_t startup = RecordOf(bytes, "STARTUP");
  const std::int32_t a = RecordOf(bytes, "A");
  const std::int32_t b = RecordOf(bytes, "B");
  ASSERT_NE(startup, -1);
  ASSERT_NE(a, -1);

  const auto atStart = daemon.RunTool("tavcheck", {"--json", "--last-run", "none.las", "--next", "1", "--at",
                                                   MinuteText(startup, ' ')});
  EXPECT_NE(atStart.output.find("\"starts\":[{\"at\":\"" + MinuteText(startup, 'T') +
                                "\",\"kind\":\"startup\",\"by\":null}]"),
            std::string::npos)
      << atStart.output;
  const auto atA = daemon.RunTool("tavcheck", {"--json", "--last-run", "none.las", "--next", "1", "--at",
                                               MinuteText(a, ' ')});
  EXPECT_NE(atA.output.find("\"starts\":[{\"at\":\"" + MinuteText(b, 'T') + "\",\"kind\":\"run\",\"by\":\"A\"}]"),
            std::string::npos)
      << atA.output;
  EXPECT_EQ(b, a);
  EXPECT_FALSE(std::filesystem::exists(daemon.Dir.File("none.las")));
}

std::string BusyEvents() {
  return "EVENT BUSY \"holds its mutex\" GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\GO\n"
         "  ECHO \"busy now\"\n"
         "  DELAY 600000\n"
         "END\n"
         "EVENT NIGHTLY GROUP 2 TYPE TIME " + HalfADayFromNow("%w.%H:%M") + "\n"
         "  ECHO \"night\"\n"
         "END\n"
         "EVENT TWICE TYPE NONE\n  ECHO \"1\"\nEND\n"
         "EVENT TWICE TYPE NONE\n  ECHO \"2\"\nEND\n";
}

TEST(Tavcheck, StatusSeesTheDaemonAndItsBusyEvent) {
  DaemonFixture daemon;
  daemon.WriteEvents(BusyEvents());
  auto& process = daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return daemon.Output().find(Catalogue(str_SemaThreadStarted, {})) != std::string::npos; }, 20000));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\GO"}).exitCode, 0);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return daemon.Output().find("busy now") != std::string::npos; }, 20000));

  const std::string pid = std::to_string(process.Pid());
  const auto text = daemon.RunTool("tavcheck", {"--status", "--last-run", "events.las"});
  EXPECT_EQ(text.exitCode, 0) << text.output;
  const std::string ns = testing_support::TestNamespace();
  EXPECT_NE(text.output.find("daemon in namespace \"" + ns + "\": running, process " + pid + "\n"), std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("  running now: BUSY (process " + pid + ")\n"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("  semaphores: \\SEM32\\E2E\\GO (reset)\n"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("  last runs: NIGHTLY "), std::string::npos) << text.output;

  const auto json = daemon.RunTool("tavcheck", {"--status", "--json", "--last-run", "events.las"});
  EXPECT_NE(json.output.find("\"daemon\":{\"namespace\":\"" + ns + "\",\"error\":null,\"running\":true,\"pid\":" + pid +
                             ",\"running_events\":[{\"name\":\"BUSY\",\"pid\":" + pid +
                             "}],\"semaphores\":[{\"name\":\"\\\\SEM32\\\\E2E\\\\GO\",\"posts\":0}]"),
            std::string::npos)
      << json.output;
  ASSERT_TRUE(daemon.Stop(20000));

  const auto after = daemon.RunTool("tavcheck", {"--status", "--last-run", "events.las"});
  EXPECT_NE(after.output.find("\": not running\n  running now: none\n  semaphores: none\n"), std::string::npos)
      << after.output;
}

// A probe's question: 0 while a daemon runs in the namespace, 4 before it starts and after
// it ends, whether the events file given loads or not; the report is the one --status gives.
TEST(Tavcheck, ExpectDaemonAnswersWhetherADaemonRuns) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT STARTUP TYPE NONE\n  ECHO \"up\"\nEND\n");
  daemon.Dir.Write("broken.tav", "EVENT A TYPE NONE\n");
  const auto probe = [&](const std::string& events, const char* option) {
    return daemon.RunTool("tavcheck", {option, "--events", events, "--last-run", "none.las"});
  };
  EXPECT_EQ(probe("events.tav", "--expect-daemon").exitCode, 4);
  EXPECT_EQ(probe("broken.tav", "--expect-daemon").exitCode, 4);
  EXPECT_EQ(probe("missing.tav", "--expect-daemon").exitCode, 4);

  daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(DaemonFixture::WaitUntilStoppable(20000));
  for (const char* events : {"events.tav", "broken.tav", "missing.tav"}) {
    const auto asked = probe(events, "--expect-daemon");
    EXPECT_EQ(asked.exitCode, 0) << events << ": " << asked.output;
    EXPECT_NE(asked.output.find("\": running, process "), std::string::npos) << asked.output;
    EXPECT_EQ(asked.output, probe(events, "--status").output) << events;
  }
  EXPECT_EQ(probe("broken.tav", "--status").exitCode, 1);
  ASSERT_TRUE(daemon.Stop(20000));

  const auto after = probe("events.tav", "--expect-daemon");
  EXPECT_EQ(after.exitCode, 4);
  EXPECT_NE(after.output.find("\": not running\n"), std::string::npos) << after.output;
}

// A daemon that holds its place but whose main loop no longer runs (stopped here) does not
// answer: 5. While STARTUP runs, the main thread is busy with it, which is an answer.
TEST(Tavcheck, ExpectDaemonTellsADaemonThatNoLongerAnswers) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT STARTUP TYPE NONE\n  EXEC sh -c \"while [ ! -e go ]; do sleep 0.1; done\"\nEND\n");
  const auto probe = [&] { return daemon.RunTool("tavcheck", {"--expect-daemon", "--last-run", "none.las"}); };
  testing_support::ChildProcess& process = daemon.Start({"/saveevents=events.las"});
  const auto runningNow = [&](const char* what) {
    std::string status;
    const bool seen = testing_support::WaitUntil(
        [&] {
          status = daemon.RunTool("tavcheck", {"--status", "--last-run", "none.las"}).output;
          return status.find(std::string("running now: ") + what) != std::string::npos;
        },
        20000);
    EXPECT_TRUE(seen) << status;
    return seen;
  };
  ASSERT_TRUE(runningNow("STARTUP"));
  const auto starting = probe();
  EXPECT_EQ(starting.exitCode, 0) << starting.output;

  daemon.Dir.Write("go", "");
  ASSERT_TRUE(runningNow("none"));
  EXPECT_EQ(probe().exitCode, 0);
  process.Signal(SIGSTOP);
  const auto stopped = probe();
  process.Signal(SIGCONT);
  EXPECT_EQ(stopped.exitCode, 5) << stopped.output;
  EXPECT_NE(stopped.output.find("\": running, process "), std::string::npos) << stopped.output;
  EXPECT_EQ(probe().exitCode, 0);
  ASSERT_TRUE(daemon.Stop(20000));
}

// With no daemon running, --status only looks: in a /dev/shm of its own (a mount
// namespace, so that no other program of this user creates or sweeps anything meanwhile)
// it neither removes the namespace that killed processes left, nor creates its own, which
// it could not on a read-only /dev/shm.
TEST(Tavcheck, StatusWithoutADaemonCreatesAndRemovesNoNamespace) {
  DaemonFixture daemon;
  daemon.WriteEvents("; nothing to do\n");
  const std::string script =
      "mount -t tmpfs -o mode=1777 tmpfs /dev/shm 2>/dev/null || exit 77\n"
      "dead=/dev/shm/tarvonel.dead-$(id -u)\n"
      "mkdir -m 700 $dead && : > $dead/live && : > $dead/table && chmod 600 $dead/live $dead/table || exit 78\n"
      "for mode in rw ro; do\n"
      "  mount -o remount,$mode /dev/shm || exit 79\n"
      "  TARVONEL_NAMESPACE=look \"$1\" --status --last-run none.las > status.txt 2>&1\n"
      "  echo \"$mode $? $(grep -c '^daemon in namespace \"look\": not running$' status.txt)\"\n"
      "  ls -A /dev/shm $dead\n"
      "done\n";
  const auto result = testing_support::RunProgram(
      "/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                           testing_support::BinaryPath("tavcheck")},
      daemon.Dir.Path(), 20000);
  if (result.output.rfind("rw ", 0) != 0) GTEST_SKIP() << "no mount namespace of its own: " << result.output;
  const std::string listing = "/dev/shm:\ntarvonel.dead-" + std::to_string(geteuid()) + "\n\n/dev/shm/tarvonel.dead-" +
                              std::to_string(geteuid()) + ":\nlive\ntable\n";
  EXPECT_EQ(result.output, "rw 0 1\n" + listing + "ro 0 1\n" + listing) << daemon.Dir.Read("status.txt");
  EXPECT_EQ(result.exitCode, 0);
}

// Everything tavcheck could touch: the namespace's objects with their states and handles,
// the last-run file's bytes, a missing last-run file, the flag files, and what the
// daemon does. The daemon runs with one event busy; tavcheck reads a file with more.
TEST(Tavcheck, LeavesNoTrace) {
  DaemonFixture daemon;
  const std::string events = BusyEvents();
  daemon.WriteEvents(events);
  daemon.Dir.Write("quiet.tav", events +
                                "EVENT NEW TYPE EVERY 00:01\n  ECHO \"new\"\nEND\n"
                                "EVENT KEEP TYPE FLAG keep.flg PREPROCESS\n  ECHO \"k\"\nEND\n"
                                "EVENT GONE TYPE FLAG !gone.flg PREPROCESS\n  ECHO \"g\"\nEND\n"
                                "EVENT WATCH TYPE CHANGE keep.flg\n  ECHO \"w\"\nEND\n"
                                "EVENT ANY TYPE MASK *.flg\n  ECHO \"a\"\nEND\n"
                                "EVENT POSTER TYPE SEMAPHORE \\SEM32\\E2E\\OTHER\n  ECHO \"p\"\nEND\n");
  daemon.Start({"/saveevents=events.las"});
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return daemon.Output().find(Catalogue(str_SemaThreadStarted, {})) != std::string::npos; }, 20000));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\GO"}).exitCode, 0);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return daemon.Output().find("busy now") != std::string::npos; }, 20000));
  // Without the records of BUSY and NEW, which a check of the daemon's would add.
  const std::string stored("\x01\x00\x00\x00\x07NIGHTLY\x40\x42\x0F\x00", 16);
  daemon.Dir.Write("check.las", stored);
  const auto storedStamp = std::filesystem::last_write_time(daemon.Dir.File("check.las"));
  daemon.Dir.Write("keep.flg", "");
  const auto keepStamp = std::filesystem::last_write_time(daemon.Dir.File("keep.flg"));

  const std::vector<std::string> objects = NamedObjects(daemon);
  const std::string daemonOutput = daemon.Output();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--last-run", "check.las"},
        {"--status", "--json", "--last-run", "check.las", "--next", "50"},
        {"--last-run", "none.las", "--status"}}) {
    std::vector<std::string> withFile{"--events", "quiet.tav"};
    withFile.insert(withFile.end(), args.begin(), args.end());
    const auto result = daemon.RunTool("tavcheck", withFile);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(NamedObjects(daemon), objects) << result.output;
  }
  EXPECT_EQ(daemon.Dir.Read("check.las"), stored);
  EXPECT_EQ(std::filesystem::last_write_time(daemon.Dir.File("check.las")), storedStamp);
  EXPECT_FALSE(std::filesystem::exists(daemon.Dir.File("none.las")));
  EXPECT_TRUE(std::filesystem::exists(daemon.Dir.File("keep.flg")));
  EXPECT_EQ(std::filesystem::last_write_time(daemon.Dir.File("keep.flg")), keepStamp);
  EXPECT_FALSE(std::filesystem::exists(daemon.Dir.File("gone.flg")));
  EXPECT_EQ(daemon.Output(), daemonOutput);
  ASSERT_TRUE(daemon.Stop(20000));
}

}  // namespace
