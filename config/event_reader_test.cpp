// The event header grammar: accepted headers and what they give, every header error with
// its text and line, the order of the messages of one definition, and LoadEvents.

#include "config/event_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

#include "config/load_events.h"
#include "config/reader_test_support.h"
#include "events/change_event.h"
#include "events/flag_event.h"
#include "exec/command_list.h"
#include "exec/echo_command.h"
#include "exec/exec_command.h"
#include "platform/os2.h"

namespace {

using namespace reader_testing;

// Feeds event definitions to the reader as text and checks three results: the list of events, the
// error that ended the read and the messages in the log. Tables of cases cover accepted headers,
// flag arguments and header errors, and single tests cover what involves several events or a file.
// The fixture's Read wraps the bytes in a TEventsText and passes it to the shared helper. Options
// such as PreProcess must be set before that call, and Log is looked at after it. The last tests
// go through LoadEvents or an open handle, since their subject is the file itself.
class EventReaderTest : public TReaderTest {
 protected:
  // The text lives only for this call. A test that asks the text for its line number or read
  // failure afterwards has to build its own and call the shared helper directly.
  std::unique_ptr<TEventList> Read(const std::string& bytes, std::optional<TReadError>* error = nullptr) {
    TEventsText text(bytes);
    return reader_testing::Read(text, error);
  }
};

// Header is the header line alone; the test adds the command block and END. The other fields are
// what the finished event must hold, with 0 for a group or priority that the header leaves out.
struct THeaderCase {
  const char* Name;
  std::string Header;
  std::string EventName;
  std::string Comment;
  int Group;
  int Priority;
  std::int32_t Type;
};

class AcceptedHeaders : public EventReaderTest, public ::testing::WithParamInterface<THeaderCase> {};

// The single ECHO gives the block a known size, so a header that swallowed the next line, or a
// block that lost one, shows up in the count of Items.
TEST_P(AcceptedHeaders, GiveTheirFields) {
  const THeaderCase& c = GetParam();
  const auto list = Read(c.Header + "\n  ECHO \"x\"\nEND\n");
  ASSERT_EQ(list->Count(), 1u);
  const TEvent* event = list->At(0);
  EXPECT_EQ(event->Name, c.EventName);
  EXPECT_EQ(event->Comment, c.Comment);
  EXPECT_EQ(event->Group, c.Group);
  EXPECT_EQ(event->GetPriority(), c.Priority);
  EXPECT_EQ(event->GetType(), c.Type);
  ASSERT_TRUE(event->Commands);
  // The command list carries the event's name as well, in the same upper-cased form as the event.
  EXPECT_EQ(event->Commands->EventName, c.EventName);
  ASSERT_EQ(event->Commands->Items.size(), 1u);
  // An empty comment and a missing one count as the same thing, so EmptyCommentIsNone expects the
  // short message with group 0 and name X.
  const TLogLine read = c.Comment.empty() ? Line(str_EventRead, {c.Group, c.EventName})
                                          : Line(str_EventReadComment, {c.Group, c.EventName, c.Comment});
  // Only the last message is compared, because creating the event's mutex is logged before it.
  EXPECT_EQ(Log.Lines().back(), read);
}

// The numbers cover the accepted forms: $10 is hexadecimal and gives 16, +7 may carry its sign,
// and 255 and 15 are the highest group and priority, as 256 and 16 are refused in HeaderErrors.
// Names are upper-cased only in their Latin letters: in CyrillicNameKept z becomes Z while the two
// bytes before it stay. The semicolon in "my; comment" survives because ReadLine looks for a
// comment only after the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedHeaders,
    ::testing::Values(
        THeaderCase{"LowerCaseKeywords", "event x type none", "X", "", 0, 0, evNone},
        THeaderCase{"HexGroup", "EVENT X GROUP $10 TYPE NONE", "X", "", 16, 0, evNone},
        THeaderCase{"GroupAndPriority", "Event Job.1 Group 255 Priority 15 Type None", "JOB.1", "", 255, 15, evNone},
        THeaderCase{"PriorityAlone", "EVENT X PRIORITY +7 TYPE NONE", "X", "", 0, 7, evNone},
        THeaderCase{"CommentWithSemicolon", "EVENT X \"my; comment\" TYPE NONE", "X", "my; comment", 0, 0, evNone},
        THeaderCase{"EmptyCommentIsNone", "EVENT X \"\" TYPE NONE", "X", "", 0, 0, evNone},
        THeaderCase{"CommentKeepsCase", "EVENT X \"Nightly Copy\" GROUP 1 PRIORITY 5 TYPE NONE", "X", "Nightly Copy",
                    1, 5, evNone},
        THeaderCase{"TextAfterNoneIgnored", "EVENT X TYPE NONE anything at all", "X", "", 0, 0, evNone},
        THeaderCase{"CyrillicNameKept", "EVENT \xA0\xA1z TYPE NONE", "\xA0\xA1Z", "", 0, 0, evNone},
        THeaderCase{"Flag", "EVENT F TYPE FLAG f.flg", "F", "", 0, 0, evFlag},
        THeaderCase{"Change", "EVENT C TYPE CHANGE !missing file.txt", "C", "", 0, 0, evChange}),
    CaseName);

// DefaultPreProcess is the option in force before the read, and PreProcessing is the mode the
// event ends up with once a modifier, if present, has had its say.
struct TFlagCase {
  const char* Name;
  std::string Arguments;
  bool DefaultPreProcess;
  std::string File;
  bool DueWhenPresent;
  bool PreProcessing;
};

class FlagArguments : public EventReaderTest, public ::testing::WithParamInterface<TFlagCase> {};

TEST_P(FlagArguments, SelectFileAndMode) {
  const TFlagCase& c = GetParam();
  // Has to come before Read, which is where the default is used for a header without a modifier.
  PreProcess = c.DefaultPreProcess;
  const auto list = Read("EVENT X TYPE FLAG " + c.Arguments + "\nEND\n");
  const auto* flag = dynamic_cast<const TFlagEvent*>(list->At(0));
  // Stops the test when the event has another type, as the lines below go through the pointer.
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->FlagFile, c.File);
  EXPECT_EQ(flag->DueWhenPresent, c.DueWhenPresent);
  EXPECT_EQ(flag->PreProcessing, c.PreProcessing);
}

// The first two rows set the default against the modifier, so the word must win both ways: off
// with preprocess gives true, on with POSTPROCESS gives false. A leading "!" is taken off the file
// name and turns DueWhenPresent to false. The modifier may be in either case, but the file name
// keeps its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagArguments,
    ::testing::Values(TFlagCase{"PreProcessAnyCase", "c:\\f.flg  preprocess", false, "c:\\f.flg", true, true},
                      TFlagCase{"PostProcess", "c:\\f.flg POSTPROCESS", true, "c:\\f.flg", true, false},
                      TFlagCase{"DefaultOff", "c:\\f.flg", false, "c:\\f.flg", true, false},
                      TFlagCase{"DefaultOn", "c:\\f.flg", true, "c:\\f.flg", true, true},
                      TFlagCase{"BangMeansAbsent", "!c:\\x.flg PREPROCESS", false, "c:\\x.flg", false, true},
                      TFlagCase{"CaseOfTheFileKept", "In/Ready.Flg", false, "In/Ready.Flg", true, false}),
    CaseName);

// CHANGE takes the whole rest of the line as the file name, so a name may contain blanks. Only the
// "!" is removed: "! spaced name" leaves " spaced name" with its leading blank.
TEST_F(EventReaderTest, ChangeBangWatchesAccessAndKeepsABlankAfterIt) {
  const auto list = Read("EVENT A TYPE CHANGE ! spaced name\nEND\nEVENT B TYPE CHANGE plain.txt\nEND\n");
  const auto* access = dynamic_cast<const TChangeEvent*>(list->At(0));
  const auto* write = dynamic_cast<const TChangeEvent*>(list->At(1));
  ASSERT_NE(access, nullptr);
  ASSERT_NE(write, nullptr);
  EXPECT_TRUE(access->WatchAccess);
  EXPECT_EQ(access->WatchedFile, " spaced name");
  EXPECT_FALSE(write->WatchAccess);
  EXPECT_EQ(write->WatchedFile, "plain.txt");
}

class HeaderErrors : public EventReaderTest, public ::testing::WithParamInterface<TSyntaxErrorCase> {};

TEST_P(HeaderErrors, EndTheReadWithTheirTextAndLine) {
  std::optional<TReadError> error;
  EXPECT_EQ(Read(GetParam().Text, &error), nullptr);
  ExpectSyntaxError(GetParam(), error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderErrors,
    ::testing::Values(
        TSyntaxErrorCase{"NotEvent", "TASK X TYPE NONE\nEND\n", errNoEvent, "TASK", 1},
        TSyntaxErrorCase{"NotEventUpperCased", "\n; note\n  task x\nEND\n", errNoEvent, "TASK", 3},
        TSyntaxErrorCase{"FixedOrder", "EVENT X PRIORITY 3 GROUP 1 TYPE NONE\nEND\n", errNoType, "GROUP", 1},
        TSyntaxErrorCase{"GroupTooBig", "EVENT X GROUP 256 TYPE NONE\nEND\n", errBadGroup, "256", 1},
        TSyntaxErrorCase{"GroupNegative", "EVENT X GROUP -1 TYPE NONE\nEND\n", errBadGroup, "-1", 1},
        TSyntaxErrorCase{"GroupNotANumber", "EVENT X GROUP 1a TYPE NONE\nEND\n", errBadGroup, "1a", 1},
        TSyntaxErrorCase{"GroupWithoutValue", "EVENT X GROUP TYPE NONE\nEND\n", errBadGroup, "TYPE", 1},
        TSyntaxErrorCase{"GroupBeyond32Bits", "EVENT X GROUP 4294967296 TYPE NONE\nEND\n", errBadGroup, "4294967296", 1},
        TSyntaxErrorCase{"PriorityTooBig", "EVENT X PRIORITY 16 TYPE NONE\nEND\n", errBadPriority, "16", 1},
        TSyntaxErrorCase{"PriorityHexMinusOne", "EVENT X PRIORITY $FFFFFFFF TYPE NONE\nEND\n", errBadPriority, "$FFFFFFFF",
                   1},
        TSyntaxErrorCase{"CharacterAfterQuoteSkipped", "EVENT X \"c\"GROUP 1 TYPE NONE\nEND\n", errNoType, "ROUP", 1},
        TSyntaxErrorCase{"CommentWithoutClosingQuote", "\n\nEVENT X \"open TYPE NONE\nEND\n", errNoQuotte,
                   "\"open TYPE NONE", 3},
        TSyntaxErrorCase{"NameOnly", "EVENT X\nEND\n", errNoType, "", 1},
        TSyntaxErrorCase{"TypeMisspelt", "EVENT X GROUP 1 TYP NONE\nEND\n", errNoType, "TYP", 1},
        TSyntaxErrorCase{"UnknownType", "EVENT X TYPE sometimes\nEND\n", errUnknownType, "SOMETIMES", 1},
        TSyntaxErrorCase{"NoTypeWord", "EVENT X TYPE\nEND\n", errUnknownType, "", 1},
        TSyntaxErrorCase{"UnknownFlagModifier", "EVENT X TYPE FLAG c:\\f.flg now\nEND\n", errUnknownFlagModifyer, "NOW", 1},
        TSyntaxErrorCase{"FlagModifierIsTheWholeRest", "EVENT X TYPE FLAG f preprocess later\nEND\n",
                   errUnknownFlagModifyer, "PREPROCESS LATER", 1},
        TSyntaxErrorCase{"HeaderOnLastLine", "EVENT X TYPE NONE", errUnexpectedEnd, "", 2},
        TSyntaxErrorCase{"HeaderThenOnlyComments", "EVENT X TYPE NONE\n\n; note\n", errUnexpectedEnd, "", 3},
        TSyntaxErrorCase{"SecondEventBroken", "EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n\nEVENT B GROUP x TYPE NONE\nEND\n",
                   errBadGroup, "x", 5}),
    CaseName);

TEST_F(EventReaderTest, BlankAndCommentLinesOnlyGiveNoEvent) {
  // Built here rather than through the fixture, because its line number is checked after the read.
  TEventsText text("\n ; nothing here\n\t\n");
  const auto list = reader_testing::Read(text);
  EXPECT_EQ(list->Count(), 0u);
  // The skipped lines are counted too, and the count stops at the three that exist.
  EXPECT_EQ(text.LineNumber(), 3);
}

// END closes a block in upper or lower case and whatever words follow it, here "of nightly". The
// empty line between the two definitions is skipped.
TEST_F(EventReaderTest, EventsKeepFileOrderAndTheFileGoesOnAfterEnd) {
  const auto list = Read(
      "; two events\n"
      "EVENT NIGHTLY \"Nightly copy; full\" GROUP 1 PRIORITY 5 TYPE NONE\n"
      "  ECHO \"copy starts\"\n"
      "END of nightly\n"
      "\n"
      "EVENT INBOX GROUP 2 TYPE NONE\n"
      "  ECHO \"new data arrived\"\n"
      "  ECHO \"twice\"\n"
      "end\n");
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->At(0)->Name, "NIGHTLY");
  EXPECT_EQ(list->At(0)->Comment, "Nightly copy; full");
  EXPECT_EQ(list->At(1)->Name, "INBOX");
  EXPECT_EQ(list->At(1)->Group, 2);
  ASSERT_EQ(list->At(1)->Commands->Items.size(), 2u);
  const auto* echo = dynamic_cast<const TEchoCommand*>(list->At(1)->Commands->Items[1].get());
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->Text, "twice");
}

// RUN PLAIN names an event that is defined only further down, and the read still succeeds. It also
// shows that another command in the block does not disturb the title of the EXEC.
TEST_F(EventReaderTest, ExecCommandsAreTitledAfterTheirEventsCommentElseItsNameAndKnowTheName) {
  const auto list = Read(
      "EVENT BACKUP \"nightly backup\" TYPE NONE\n"
      "  EXEC ./copy.sh\n"
      "  RUN PLAIN\n"
      "END\n"
      "EVENT PLAIN TYPE NONE\n"
      "  ECHO \"first\"\n"
      "  EXEC ./plain.sh\n"
      "END\n");
  ASSERT_EQ(list->Count(), 2u);
  // Event and Command are positions in the list and in its block. PLAIN has its EXEC at 1, after
  // the ECHO, and has no comment, so its title falls back to the name.
  const struct {
    std::size_t Event;
    std::size_t Command;
    const char* CommandLine;
    const char* Title;
    const char* EventName;  // the name of its journal streams, never the comment
  } cases[] = {{0, 0, "./copy.sh", "nightly backup", "BACKUP"}, {1, 1, "./plain.sh", "PLAIN", "PLAIN"}};
  for (const auto& c : cases) {
    const auto* exec = dynamic_cast<const TExecCommand*>(list->At(c.Event)->Commands->Items[c.Command].get());
    ASSERT_NE(exec, nullptr) << c.CommandLine;
    EXPECT_EQ(exec->CommandLine, c.CommandLine);
    EXPECT_EQ(exec->Title, c.Title);
    EXPECT_EQ(exec->EventName, c.EventName);
  }
}

// The command block is read before the event is built, so the Rexx message comes ahead of the
// mutex message. The flag modifier is reported between the mutex and the closing message of its
// event.
TEST_F(EventReaderTest, MessagesOfOneDefinitionComeInOrder) {
  const auto list = Read(
      "EVENT R \"with rexx\" GROUP 3 TYPE NONE\n"
      "  REXX\n"
      "  say 'one'\n"
      "  XXER\n"
      "END\n"
      "EVENT F GROUP 4 TYPE FLAG f.flg PREPROCESS\n"
      "END\n");
  const auto lines = Log.Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].Severity, '%');
  // Only this part of the Rexx message is checked, not its full wording.
  EXPECT_NE(lines[0].Text.find(" Rexx=say 'one'."), std::string::npos) << lines[0].Text;
  EXPECT_EQ(lines[1], Line(str_Sem4EventCreated, {"R"}));
  EXPECT_EQ(lines[2], Line(str_EventReadComment, {3, "R", "with rexx"}));
  EXPECT_EQ(lines[3], Line(str_Sem4EventCreated, {"F"}));
  EXPECT_EQ(lines[4], Line(str_FlagEventModifyer, {"F", "PreProcess"}));
  EXPECT_EQ(lines[5], Line(str_EventRead, {4, "F"}));
}

// A name already in use costs the second event its mutex but not its place in the list. Both
// definitions give two messages, so the failure is at index 2. The names clash although one is
// written in lower case, because both become TWIN.
TEST_F(EventReaderTest, SecondEventOfTheSameNameHasNoMutexAndLookupsFindTheFirst) {
  const auto list = Read("EVENT TWIN GROUP 1 TYPE NONE\nEND\nEVENT twin GROUP 2 TYPE NONE\nEND\n");
  ASSERT_EQ(list->Count(), 2u);
  const auto lines = Log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], Line(str_Sem4EventCreated, {"TWIN"}));
  EXPECT_EQ(lines[2], Line(str_CannotCreateSem4Event, {"TWIN", os2::ERROR_DUPLICATE_NAME}));
  // The message rings the bell.
  EXPECT_EQ(lines[2].Text.substr(0, 2), " \a");
  // Both events match this name, and the lookup accepts it in lower case. The group tells them
  // apart: 1 belongs to the first.
  EXPECT_EQ(list->FindByName("twin"), list->At(0));
  EXPECT_EQ(list->FindByName("twin")->Group, 1);
}

TEST_F(EventReaderTest, LoadEventsReadsAFileBetweenItsTwoMessages) {
  testing_support::ScratchDir dir;
  // The text ends at the 0x1A byte, so "garbage" is not taken for a bad definition. The lines end
  // in CR LF here, unlike the in-memory texts above.
  dir.Write("events.tav", "EVENT ONE TYPE NONE\r\nEND\r\nEVENT TWO TYPE NONE\r\n  ECHO \"2\"\r\nEND\r\n\x1A garbage");
  const TReadResult read = LoadEvents(dir.File("events.tav"), Options());
  ASSERT_FALSE(read.Error);
  const auto& list = read.Events;
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->At(1)->Name, "TWO");
  const auto lines = Log.Lines();
  // Guards front and back, which must not be called on an empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), Line(str_ReadingConfiguration));
  EXPECT_EQ(lines.back(), Line(str_ConfigurationRead));
}

TEST_F(EventReaderTest, MissingFileEndsWithTheSystemErrorNumberAndNoEvent) {
  testing_support::ScratchDir dir;
  const TReadResult read = LoadEvents(dir.File("missing.tav"), Options());
  EXPECT_EQ(read.Events, nullptr);
  ASSERT_TRUE(read.Error);
  EXPECT_EQ(read.Error->Kind, TReadError::TKind::CannotRead);
  EXPECT_EQ(read.Error->Why, "cannot be read");
  EXPECT_EQ(read.Error->ExitCode(), static_cast<int>(os2::ERROR_FILE_NOT_FOUND));
  const auto lines = Log.Lines();
  // The opening message is written before the file is tried, and the closing one must not follow a
  // failure.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], Line(str_ReadingConfiguration));
}

// A read that fails half-way is the error, whatever the reader made of the text's early
// end; the listener hears nothing after it and no event is kept.
TEST_F(EventReaderTest, AReadThatFailsIsTheErrorWithTheSystemsCode) {
  testing_support::ScratchDir dir;
  // A folder opens for reading, but every read of it fails.
  const int folder = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // The cast selects the constructor for an open file. The text owns the handle from here and
  // closes it, so the test must not. TryOpen cannot be used, as it refuses a folder before any
  // read.
  TEventsText text(static_cast<os2::HFILE>(folder));
  std::optional<TReadError> error;
  EXPECT_EQ(reader_testing::Read(text, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind, TReadError::TKind::CannotRead);
  // The exact code is left open; what matters is that the same one reaches the error, the exit
  // code and ReadFailure.
  EXPECT_NE(error->Code, os2::NO_ERROR);
  EXPECT_EQ(error->ExitCode(), static_cast<int>(error->Code));
  EXPECT_EQ(error->Why, "cannot be read");
  EXPECT_EQ(text.ReadFailure(), error->Code);
}

}  // namespace
