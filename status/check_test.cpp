// One run of a check leaves the namespace and the files as it found them, while its
// events are still alive, and its exit code says what it found.

#include "status/check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "events/calendar.h"
#include "status/check_test_support.h"

namespace {

using tavcheck_testing::TCheckFixture;

// Checks small events files in a scratch directory and compares the side effects, exit codes,
// settings and report wording. Where a test needs a certain daemon, read error or strictness, it
// overwrites those fields in the finished report before asking for the exit code or the text, so
// no daemon has to run. RunCheck is called directly where the fixture's Check would get in the
// way, as Check names its own last-run file and expects success. The settings are globals, which
// the fixture resets after each test.
int CountNamedObjects() {
  int count = 0;
  EXPECT_EQ(os2::DosEnumNamedObjects([](const os2::NamedObjectInfo&, void* n) { ++*static_cast<int*>(n); }, &count),
            os2::NO_ERROR);
  return count;
}

class CheckTest : public TCheckFixture {};

TEST_F(CheckTest, MakesNoNamedObjectAndWritesNoFile) {
  const int before = CountNamedObjects();
  // KEEP names a file that exists and GONE one that does not. Both must be found unchanged below,
  // which shows that loading flag events neither removes nor creates their files.
  Dir.Write("keep.flg", "");
  const TCheckReport report = Check(
      "EVENT JOBS TYPE SEMAPHORE \\SEM32\\CHECK\\GO\n  SEMAPHORE CREATE \\SEM32\\CHECK\\MADE\nEND\n"
      "EVENT DAILY TYPE TIME 08:00\n  ECHO \"d\"\nEND\n"
      "EVENT QUARTER TYPE EVERY 00:15\n  ECHO \"q\"\nEND\n"
      "EVENT KEEP TYPE FLAG " + Dir.File("keep.flg") + " PREPROCESS\n  ECHO \"k\"\nEND\n"
      "EVENT GONE TYPE FLAG !" + Dir.File("gone.flg") + " PREPROCESS\n  ECHO \"g\"\nEND\n"
      "EVENT STARTUP TYPE NONE\n  EXEC touch " + Dir.File("ran") + "\nEND\n");
  ASSERT_TRUE(report.File.Loaded());
  // Of the six events only DAILY and QUARTER are time events, so there are two schedules.
  ASSERT_EQ(report.Schedules.size(), 2u);
  // Five is the number of starts the fixture asks for by default.
  EXPECT_EQ(report.Schedules[0].Starts, 5u);
  // The report still owns its events here, so an object that lived only as long as they do would
  // be counted too.
  EXPECT_EQ(CountNamedObjects(), before);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("events.las")));
  EXPECT_TRUE(std::filesystem::exists(Dir.File("keep.flg")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("gone.flg")));
  // STARTUP's command would create this file, so its absence shows that the check ran no command.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("ran")));
}

TEST_F(CheckTest, TheExitCodeSaysWhatWasFound) {
  EXPECT_EQ(ExitCodeOf(Check("EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n")), kExitLoaded);
  EXPECT_EQ(ExitCodeOf(Check("EVENT A TYPE NONE\n")), kExitSyntaxError);
  // 25:00 is no time of day, yet the file loads: the event only earns a warning, which changes the
  // exit code under Strict alone.
  TCheckReport warned = Check("EVENT A TYPE TIME 25:00\n  ECHO \"a\"\nEND\n");
  EXPECT_EQ(ExitCodeOf(warned), kExitLoaded);
  // Setting it on the finished report is enough, because ExitCodeOf reads the options stored
  // there.
  warned.Options.Strict = true;
  EXPECT_EQ(ExitCodeOf(warned), kExitWarnings);
  TCheckReport unreadable = Check("");
  // ExitCodeOf tests the read error first, so it does not matter here whether the empty text
  // loaded.
  unreadable.File.ReadError = os2::ERROR_FILE_NOT_FOUND;
  EXPECT_EQ(ExitCodeOf(unreadable), kExitCannotRead);
}

// A probe's answer is whether a daemon runs and answers, whatever the file it was given
// says: a file edited since the daemon started must not make a probe fail a running daemon.
TEST_F(CheckTest, WithExpectDaemonTheExitCodeSaysOnlyWhetherADaemonRunsAndAnswers) {
  const struct {
    const char* events;
    os2::APIRET readError;
    std::optional<bool> running;  // none: no status taken
    int exitCode;
    // True unless a row says otherwise, so only the two rows for a silent daemon give it.
    bool answers = true;
  } cases[] = {
      {"EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n", os2::NO_ERROR, true, kExitDaemonRuns},
      {"EVENT A TYPE NONE\n", os2::NO_ERROR, true, kExitDaemonRuns},
      {"", os2::ERROR_FILE_NOT_FOUND, true, kExitDaemonRuns},
      {"EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n", os2::NO_ERROR, false, kExitNoDaemon},
      {"EVENT A TYPE NONE\n", os2::NO_ERROR, false, kExitNoDaemon},
      {"", os2::ERROR_FILE_NOT_FOUND, false, kExitNoDaemon},
      {"EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n", os2::NO_ERROR, std::nullopt, kExitNoDaemon},
      {"EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n", os2::NO_ERROR, true, kExitDaemonSilent, false},
      {"EVENT A TYPE NONE\n", os2::NO_ERROR, true, kExitDaemonSilent, false},
  };
  for (const auto& c : cases) {
    TCheckReport report = Check(c.events);
    // Laid over the result of a file that could be read, so the row needs no file that is really
    // missing.
    if (c.readError != os2::NO_ERROR) report.File.ReadError = c.readError;
    report.Options.ExpectDaemon = true;
    TDaemonStatus status;
    status.Running = c.running.value_or(false);
    report.Daemon = c.running ? std::optional<TDaemonStatus>(status) : std::nullopt;
    // Filled only for a running daemon, as RunCheck does it. In the other rows it stays empty, and
    // the exit code is settled before it is looked at.
    if (status.Running) report.DaemonAnswers = c.answers;
    EXPECT_EQ(ExitCodeOf(report), c.exitCode) << c.events << " running " << c.running.value_or(false);
  }
}

TEST_F(CheckTest, TheSettingsComeFromTheEnvironmentThenTheOptions) {
  const testing_support::ScopedVariable treshold("Treshold", "30");
  const testing_support::ScopedVariable saveEvents("SaveEvents", Dir.File("from-environment.las").c_str());
  // A value that neither the environment nor an option gives, so the test would notice if the
  // variable were not read.
  SaveEvents = "unused";
  const TCheckReport fromEnvironment = [&] {
    Dir.Write("events.tav", "EVENT A TYPE TIME 10:00\n  ECHO \"a\"\nEND\n");
    TCheckOptions options;
    // LastRunFile and Treshold are left unset so that the variables show through. The start is
    // unset too and so is the present minute, on which none of the values compared below depends.
    options.EventsFile = Dir.File("events.tav");
    std::string error;
    return *RunCheck(options, &error);
  }();
  EXPECT_EQ(Treshold, 30);
  EXPECT_EQ(SaveEvents, Dir.File("from-environment.las"));
  ASSERT_EQ(fromEnvironment.Schedules.size(), 1u);
  // Shows that the setting reached the schedule and not just the global.
  EXPECT_EQ(fromEnvironment.Schedules[0].Lateness, 30);
  // An option overrides its variable.
  const TCheckReport fromOptions = Check("EVENT A TYPE TIME 10:00\n  ECHO \"a\"\nEND\n");
  // The variable is still set at this point, so the fixture's option has won over it.
  EXPECT_EQ(SaveEvents, Dir.File("events.las"));
}

TEST_F(CheckTest, TheStatusListsAreSeparatedByCommas) {
  TCheckReport report = Check("EVENT A TYPE TIME 10:00\n  ECHO \"a\"\nEND\nEVENT B TYPE EVERY 01:00\n  ECHO \"b\"\nEND\n");
  // Process 7 runs both events, and the semaphores have post counts of 0 and 2, which the text
  // shows as "reset" and "posted 2".
  report.Daemon = TDaemonStatus{"mine", os2::NO_ERROR, true, 7, {{"A", 7}, {"B", 7}}, {{"\\SEM32\\X", 0}, {"\\SEM32\\Y", 2}}, std::nullopt};
  const std::string text = TextReport(report);
  // Running events and semaphores are joined by commas, but the last runs by semicolons.
  EXPECT_NE(text.find("daemon in namespace \"mine\": running, process 7\n"
                      "  running now: A (process 7), B (process 7)\n"
                      "  semaphores: \\SEM32\\X (reset), \\SEM32\\Y (posted 2)\n"
                      "  last runs: A never; B never\n"),
            std::string::npos)
      << text;
}

// A daily 17:00 event that never ran has the record of its first check, 16:59 the day
// before its start: the status says so and shows no last run.
TEST_F(CheckTest, TheStatusTellsAFirstCheckFromALastRun) {
  SaveEvents = Dir.File("events.las");
  // 16:59 is a minute short of the 17:00 start, so it cannot be the time of a run; the 17:05 saved
  // for R is five minutes past one and counts as a run.
  SaveLastRun("X", MinuteNumber(*ParseDateTime("2024-01-09 16:59")));
  SaveLastRun("R", MinuteNumber(*ParseDateTime("2024-01-09 17:05")));
  TCheckReport report = Check("EVENT X TYPE TIME 17:00\n  ECHO \"x\"\nEND\nEVENT R TYPE TIME 17:00\n  ECHO \"r\"\nEND\n");
  // The daemon is not running here, and the last runs are reported all the same.
  report.Daemon = TDaemonStatus{"", os2::NO_ERROR, false, 0, {}, {}, std::nullopt};
  EXPECT_NE(TextReport(report).find("  last runs: X never (first check 2024-01-09 16:59); R 2024-01-09 17:05\n"),
            std::string::npos)
      << TextReport(report);
  // X appears in both objects, as null among the last runs and with its time among the first
  // checks, while R appears only among the last runs.
  EXPECT_NE(JsonReport(report).find("\"last_runs\":{\"X\":null,\"R\":\"2024-01-09T17:05\"},"
                                    "\"first_checks\":{\"X\":\"2024-01-09T16:59\"}"),
            std::string::npos)
      << JsonReport(report);
}

TEST_F(CheckTest, ALastRunFileThatIsMissingOrCannotBeUsedIsSaidSo) {
  const std::string events = "EVENT A TYPE TIME 10:00\n  ECHO \"a\"\nEND\n";
  const TCheckReport missing = Check(events);
  const std::string name = Dir.File("events.las");
  EXPECT_EQ(LastRunFileText(missing),
            "the last-run file \"" + name + "\" does not exist (the daemon creates it): every time event is taken as "
            "never run");
  EXPECT_NE(TextReport(missing).find("\n" + LastRunFileText(missing) + "\n"), std::string::npos);
  EXPECT_NE(JsonReport(missing).find("\"last_run_file\":{\"name\":\"" + name + "\",\"state\":\"missing\",\"error\":null}"),
            std::string::npos);

  // A folder of that name exists but cannot be opened as a file, which gives the "unusable" state
  // with error 5 and not "missing".
  std::filesystem::create_directory(name);
  const TCheckReport folder = Check(events);
  EXPECT_EQ(LastRunFileText(folder), "the last-run file \"" + name +
                                         "\" cannot be used: access denied (error 5); the daemon would keep no last "
                                         "runs in it, and none is shown");
  EXPECT_NE(JsonReport(folder).find("\"state\":\"unusable\",\"error\":\"the last-run file"), std::string::npos);
  // The folder has to go before a file of the same name can be written.
  std::filesystem::remove(name);

  Dir.Write("events.las", std::string(4, '\0'));
  const TCheckReport read = Check(events);
  // An empty text means there is nothing to tell: the file was read.
  EXPECT_EQ(LastRunFileText(read), "");
  EXPECT_NE(JsonReport(read).find("\"state\":\"read\",\"error\":null}"), std::string::npos);
  // Without a time event the file is not looked at.
  EXPECT_EQ(JsonReport(Check("EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n")).find("last_run_file"), std::string::npos);
}

TEST_F(CheckTest, AMinuteTheClockSkipsIsRefused) {
  // Must stay alive during the run, as the local clock follows TZ.
  tavcheck_testing::TTimeZone berlin("Europe/Berlin");
  TCheckOptions options;
  // On that day clocks in Berlin go from 02:00 straight to 03:00, so 02:15 does not exist.
  // RunCheck gives up before it reads a file, so none is written.
  options.At = ParseDateTime("2024-03-31 02:15");
  std::string error;
  EXPECT_FALSE(RunCheck(options, &error));
  EXPECT_EQ(error, "the local clock skips 2024-03-31 02:15 (summer time begins)");
}

}  // namespace
