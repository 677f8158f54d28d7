// Flag events: the presence test, pre- and post-processing of the flag, the retries after
// a run, and a flag that cannot be processed leaving the event disarmed.

#include "events/flag_event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "events/trigger_test_support.h"
#include "exec/command_list.h"
#include "tests/support/test_support.h"

namespace {

using trigger_test::Message;
using trigger_test::TCapturedOutput;

// Drives a flag event against real files in a scratch directory: Check stands for the question
// whether the event is due, AfterExecute for the end of the run. What is verified is the state
// these calls share, namely the file on disk, the Armed member and the logged messages. A Check
// that answers true clears Armed; with post-processing, only a successful AfterExecute sets it
// again, so the order of the calls matters in each test. The parameterised cases repeat this for
// names that a directory or a dangling link already holds.
class FlagEventTest : public trigger_test::TSettingsFixture {
 protected:
  // The event name is fixed because the expected messages are built with the same "INBOX".
  std::unique_ptr<TFlagEvent> Make(const std::string& file, bool dueWhenPresent, bool preProcessing) {
    return std::make_unique<TFlagEvent>("INBOX", 2, "", 0, trigger_test::NoCommands("INBOX"), file, dueWhenPresent,
                                        preProcessing);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Dir.File(name)); }

  testing_support::ScratchDir Dir;
};

TEST_F(FlagEventTest, ConstructionNamesTheMode) {
  for (const bool pre : {true, false}) {
    // The capture must exist before Make, since the constructor itself logs the mode.
    TCapturedOutput output;
    Make(Dir.File("x.flg"), true, pre);
    EXPECT_TRUE(output.Contains(Message(str_FlagEventModifyer, {"INBOX", pre ? "PreProcess" : "PostProcess"})));
  }
}

TEST_F(FlagEventTest, PostProcessingDeletesThePresentFlagAfterTheRun) {
  const auto event = Make(Dir.File("ready.flg"), true, false);
  // With no file the test of presence fails before Armed is cleared, so the event can still come
  // due below.
  EXPECT_FALSE(event->Check());
  Dir.Write("ready.flg", "data");
  EXPECT_TRUE(event->Check());
  EXPECT_TRUE(Exists("ready.flg"));  // kept while the commands run
  EXPECT_FALSE(event->Check());      // disarmed until the run has ended
  {
    TCapturedOutput output;
    event->AfterExecute();
    EXPECT_TRUE(output.Contains(Message(str_FlagEvaluated, {"INBOX"})));
  }
  EXPECT_FALSE(Exists("ready.flg"));
  EXPECT_FALSE(event->Check());
  // An empty file is enough: only presence counts, and the successful deletion has armed the event
  // again.
  Dir.Write("ready.flg", "");
  EXPECT_TRUE(event->Check());
}

TEST_F(FlagEventTest, PreProcessingCreatesTheAbsentFlagBeforeTheRun) {
  const auto event = Make(Dir.File("missing.flg"), false, true);
  TCapturedOutput output;
  EXPECT_TRUE(event->Check());
  EXPECT_TRUE(output.Contains(Message(str_FlagEvaluated, {"INBOX"})));
  EXPECT_TRUE(Exists("missing.flg"));
  EXPECT_EQ(Dir.Read("missing.flg"), "");
  // Processing inside Check has armed the event again already, so the refusal that follows is due
  // to the file's presence alone.
  EXPECT_TRUE(event->Armed);
  EXPECT_FALSE(event->Check());  // present now
  event->AfterExecute();         // nothing left to do after the run
  EXPECT_TRUE(Exists("missing.flg"));
  std::filesystem::remove(Dir.File("missing.flg"));
  EXPECT_TRUE(event->Check());
}

TEST_F(FlagEventTest, PreProcessingDeletesThePresentFlag) {
  Dir.Write("ready.flg", "");
  const auto event = Make(Dir.File("ready.flg"), true, true);
  EXPECT_TRUE(event->Check());
  EXPECT_FALSE(Exists("ready.flg"));
  EXPECT_FALSE(event->Check());
}

TEST_F(FlagEventTest, CreationKeepsAFlagThatAppearedMeanwhile) {
  const auto event = Make(Dir.File("made.flg"), false, false);
  EXPECT_TRUE(event->Check());
  // Creation now reports that the file exists, and the presence test finds it, which counts as
  // processed without touching its contents.
  Dir.Write("made.flg", "written by the commands");
  TCapturedOutput output;
  event->AfterExecute();
  EXPECT_TRUE(output.Contains(Message(str_FlagEvaluated, {"INBOX"})));
  EXPECT_EQ(Dir.Read("made.flg"), "written by the commands");
  EXPECT_TRUE(event->Armed);
}

TEST_F(FlagEventTest, FlagThatCannotBeCreatedBeforeTheRunDisarmsForGood) {
  // The missing parent directory makes the creation fail while the flag still counts as absent, so
  // the event is due but cannot be processed.
  const auto event = Make(Dir.File("no-such-dir/x.flg"), false, true);
  TCapturedOutput output;
  EXPECT_FALSE(event->Check());
  EXPECT_TRUE(output.Contains(Message(str_CantEvaluateFlag, {"INBOX"})));
  std::filesystem::create_directory(Dir.File("no-such-dir"));
  EXPECT_FALSE(event->Check());  // could be created now, but is never asked again
  EXPECT_FALSE(Exists("no-such-dir/x.flg"));
}

// One attempt comes before the loop and 21 within it, so 22 attempts fail, with 21 pauses of 100
// ms: the test takes about two seconds.
TEST_F(FlagEventTest, FlagThatCannotBeProcessedAfterTheRunIsRetriedTwentyOneTimes) {
  const auto event = Make(Dir.File("no-such-dir/x.flg"), false, false);
  ASSERT_TRUE(event->Check());
  TCapturedOutput output;
  event->AfterExecute();
  std::size_t from = 0;
  for (int retry = 1; retry <= 21; ++retry) {
    const std::size_t at = output.Text().find(Message(str_CantEvaluateFlagRetry, {retry, "INBOX"}), from);
    ASSERT_NE(at, std::string::npos) << retry;
    // Searching on from behind the last hit makes the retry messages count only in ascending
    // order.
    from = at + 1;
  }
  EXPECT_FALSE(output.Contains(Message(str_CantEvaluateFlagRetry, {22, "INBOX"})));
  EXPECT_GT(output.Text().find(Message(str_CantEvaluateFlag, {"INBOX"}), from), from);
  EXPECT_EQ(output.Count(Message(str_CantEvaluateFlag, {"INBOX"})), 1u);
  EXPECT_FALSE(output.Contains(Message(str_FlagEvaluated, {"INBOX"})));
  EXPECT_FALSE(event->Armed);
  EXPECT_FALSE(event->Check());
}

TEST_F(FlagEventTest, DirectoryNamedAsTheFlagCountsAsAbsent) {
  std::filesystem::create_directories(Dir.File("busy.flg/inside"));
  // The directory cannot be opened as a file, so this event is not due and never gets as far as
  // deleting.
  const auto present = Make(Dir.File("busy.flg"), true, true);
  const auto absent = Make(Dir.File("busy.flg"), false, false);
  TCapturedOutput output;
  EXPECT_FALSE(present->Check());
  EXPECT_TRUE(std::filesystem::exists(Dir.File("busy.flg/inside")));
  EXPECT_TRUE(absent->Check());
}

// A "!" flag whose name is taken by something that is no flag file: the creation fails,
// so the event runs at most once instead of on every pass.
struct TTakenNameCase {
  const char* Name;
  bool Directory;  // else a dangling symbolic link
  bool PreProcessing;
};

// TEST_P needs a fixture that also carries the parameter, hence a class apart from FlagEventTest.
class FlagNameTaken : public trigger_test::TSettingsFixture, public ::testing::WithParamInterface<TTakenNameCase> {
 protected:
  testing_support::ScratchDir Dir;
};

TEST_P(FlagNameTaken, CreationFailsAndTheEventStaysDisarmed) {
  const std::string flag = Dir.File("taken.flg");
  if (GetParam().Directory) {
    std::filesystem::create_directory(flag);
  } else {
    // The target is never made, so a creation that followed the link would show up as "nowhere",
    // which the last check rules out.
    std::filesystem::create_symlink(Dir.File("nowhere"), flag);
  }
  const bool pre = GetParam().PreProcessing;
  TFlagEvent event("INBOX", 2, "", 0, trigger_test::NoCommands("INBOX"), flag, false, pre);
  TCapturedOutput output;
  // Pre-processing fails within Check and turns the answer to false; post-processing has not been
  // tried yet, so the event is reported due.
  EXPECT_EQ(event.Check(), !pre);
  if (!pre) {
    event.AfterExecute();
    EXPECT_TRUE(output.Contains(Message(str_CantEvaluateFlagRetry, {21, "INBOX"})));
  }
  EXPECT_EQ(output.Count(Message(str_CantEvaluateFlag, {"INBOX"})), 1u);
  EXPECT_FALSE(output.Contains(Message(str_FlagEvaluated, {"INBOX"})));
  EXPECT_FALSE(event.Armed);
  EXPECT_FALSE(event.Check());
  EXPECT_FALSE(std::filesystem::exists(Dir.File("nowhere")));
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, FlagNameTaken,
                         ::testing::Values(TTakenNameCase{"DirectoryBeforeTheRun", true, true},
                                           TTakenNameCase{"DanglingLinkBeforeTheRun", false, true},
                                           TTakenNameCase{"DirectoryAfterTheRun", true, false},
                                           TTakenNameCase{"DanglingLinkAfterTheRun", false, false}),
                         [](const ::testing::TestParamInfo<TTakenNameCase>& info) { return info.param.Name; });

TEST_F(FlagEventTest, FlagStillOpenForWritingCountsAsAbsent) {
  const auto event = Make(Dir.File("ready.flg"), true, false);
  {
    // The open writer conflicts with the deny-write open of the presence test. The refused Check
    // leaves the event armed, so closing the file at the end of the block is all it takes to
    // become due.
    std::ofstream writer(Dir.File("ready.flg"));
    writer << "half";
    writer.flush();
    EXPECT_FALSE(event->Check());
  }
  EXPECT_TRUE(event->Check());
}

}  // namespace
