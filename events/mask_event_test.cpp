// Mask events: due while a plain file matches, disarmed until the run has ended, and the
// first match named in the log.

#include "events/mask_event.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "events/trigger_test_support.h"
#include "exec/command_list.h"
#include "tests/support/test_support.h"

namespace {

using trigger_test::Message;
using trigger_test::TCapturedOutput;

class MaskEventTest : public trigger_test::TSettingsFixture {
 protected:
  std::unique_ptr<TMaskEvent> Make(const std::string& mask) {
    return std::make_unique<TMaskEvent>("DATA", 1, "", 0, trigger_test::NoCommands("DATA"), mask);
  }

  testing_support::ScratchDir Dir;
};

TEST_F(MaskEventTest, TwoMatchesGiveOneRunPerArming) {
  Dir.Write("a.dat", "1");
  Dir.Write("b.dat", "2");
  Dir.Write("c.txt", "3");
  const auto event = Make(Dir.File("*.dat"));
  {
    TCapturedOutput output;
    EXPECT_TRUE(event->Check());
    const bool namesA = output.Contains(Message(str_MaskFound, {"DATA", "a.dat"}));
    const bool namesB = output.Contains(Message(str_MaskFound, {"DATA", "b.dat"}));
    // The search stops at its first hit and the file system decides which that is, so either name
    // is accepted. Two unequal flags mean exactly one was logged.
    EXPECT_NE(namesA, namesB) << output.Text();
  }
  EXPECT_FALSE(event->Check());  // disarmed while the run is pending
  event->AfterExecute();
  EXPECT_TRUE(event->Check());   // the files are still there: due again
  event->AfterExecute();
  std::filesystem::remove(Dir.File("a.dat"));
  std::filesystem::remove(Dir.File("b.dat"));
  EXPECT_FALSE(event->Check());
  // A search that finds nothing returns before Armed is cleared, so the event can fire later
  // without another AfterExecute.
  EXPECT_TRUE(event->Armed);
}

TEST_F(MaskEventTest, DirectoriesAndOtherNamesDoNotMatch) {
  // The name fits the pattern, but the search attributes leave out directories, so sub.dat is not
  // found.
  std::filesystem::create_directory(Dir.File("sub.dat"));
  Dir.Write("x.txt", "");
  const auto event = Make(Dir.File("*.dat"));
  TCapturedOutput output;
  EXPECT_FALSE(event->Check());
  EXPECT_EQ(output.Text(), "");
  Dir.Write("late.dat", "");
  EXPECT_TRUE(event->Check());
}

TEST_F(MaskEventTest, QuestionMarkAndMissingDirectory) {
  Dir.Write("in1.dat", "");
  EXPECT_TRUE(Make(Dir.File("in?.dat"))->Check());
  // Each question mark has to be filled by a character here: in1.dat has one after "in", and this
  // pattern wants two.
  EXPECT_FALSE(Make(Dir.File("in??.dat"))->Check());
  // A missing directory makes the search fail, which Test treats like no match.
  EXPECT_FALSE(Make(Dir.File("nowhere/*.dat"))->Check());
}

}  // namespace
