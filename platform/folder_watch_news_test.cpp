// The news of the folder watch: what each way of making or changing a file tells once it
// is done, that a file still open after its creation tells nothing before its close, and
// that a folder reached through a link is followed when the link changes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/folder_watch_test_support.h"
#include "platform/os2.h"
#include "tests/support/test_support.h"

using namespace os2;
using testing_support::ScratchDir;

namespace {

// Each test changes a scratch folder with plain system calls and compares what the watch tells
// with an exact, ordered list. A folder is registered through the path of a file in it, before the
// change is made, because only later changes are to be told. Two tables supply most cases: a row
// holds one change and its expected outcome, while a shared body does the setup and the checks.
// Taking the news also empties it, so each comparison covers just what happened since the last
// one.
constexpr ULONG kLongWait = 30000;
// Used where the time-out is the expected result, so a passing test spends all of it. Made too
// short, it would let news that is merely late pass as silence.
constexpr ULONG kQuietWait = 300;

// The defaulted comparison goes member by member, so whole vectors of these can be compared and
// both order and number of entries count.
struct TSaid {
  std::string Name;
  TFileChange Change;
  bool operator==(const TSaid&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type it prints.
void PrintTo(const TSaid& said, std::ostream* out) {
  // Indexed by the enumerator's numeric value: the names must keep the order of TFileChange, and a
  // value added there needs a name here, or the lookup runs past the array.
  static const char* const kChanges[] = {"Appeared", "Written", "Attributes", "Vanished", "Folder"};
  *out << "{" << said.Name << ", " << kChanges[static_cast<int>(said.Change)] << "}";
}

// The news of one folder, without its number.
std::vector<TSaid> NewsOf(TFolderWatch& watch, std::size_t folder) {
  std::vector<TSaid> said;
  // TakeNews hands over the news of all folders together, so what belongs to another folder is
  // dropped here and a later call will not find it.
  for (const TFolderWatch::TNews& news : watch.TakeNews()) {
    if (news.Folder == folder) said.push_back({news.Name, news.Change});
  }
  return said;
}

// The flags give the access mode; even O_RDONLY creates the file, and an existing one is emptied.
// The caller owns the descriptor and decides when the close happens, which is what several cases
// turn on.
int Create(const std::string& path, int flags) { return open(path.c_str(), flags | O_CREAT | O_TRUNC, 0600); }

// Writes the first byte of the text only. A failed assertion leaves just this helper, so the
// caller carries on after it.
void Write(int fd, const char* text) { ASSERT_EQ(write(fd, text, 1), 1); }

class FolderNewsTest : public testing::Test {
 protected:
  FolderNewsTest() {
    // The semaphore starts out reset and no test here posts it, so a wait can end only by news, by
    // the other semaphore or by its time-out.
    DosCreateEventSem(nullptr, &Exit, 0, 0);
    mkdir(Dir.File("in").c_str(), 0700);
  }
  ~FolderNewsTest() override { DosCloseEventSem(Exit); }

  std::string In(const std::string& name) const { return Dir.File("in/" + name); }

  ScratchDir Dir;
  HEV Exit = 0;
};

// A row's change runs once the watch is in place. The expected list is complete and in order; an
// empty one means that the change must tell nothing.
struct TMaking {
  const char* name;
  std::function<void(const std::string& folder, const std::string& outside)> make;
  std::vector<TSaid> said;
};

void PrintTo(const TMaking& making, std::ostream* out) { *out << making.name; }

class Makings : public FolderNewsTest, public testing::WithParamInterface<TMaking> {};

// The folder holds "old" before the watch starts; "outside" lies next to it. Everything
// the kernel queued is in the news at once, without a wait.
TEST_P(Makings, Tell) {
  // Both files are made and closed before the watch exists; otherwise the creation of "old" would
  // stand at the head of every row's news.
  const int old = Create(In("old"), O_WRONLY);
  close(old);
  const int outside = Create(Dir.File("outside"), O_WRONLY);
  close(outside);
  TFolderWatch watch;
  // A number the first folder cannot get, so the check for 0 below proves that AddFolderOf filled
  // it in.
  std::size_t folder = 99;
  // The file go.flg is never made: its path only says which folder to watch, and news of other
  // names in that folder is told as well.
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str(), &folder), NO_ERROR);
  EXPECT_EQ(folder, 0u);
  GetParam().make(Dir.File("in"), Dir.File("outside"));
  EXPECT_EQ(NewsOf(watch, folder), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Makings,
    testing::Values(
        TMaking{"CreatedWrittenClosed",
                [](const std::string& f, const std::string&) {
                  // Creation, write and close together make one entry, Appeared, with no Written
                  // after it.
                  const int fd = Create(f + "/new", O_WRONLY);
                  Write(fd, "x");
                  close(fd);
                },
                {{"new", TFileChange::Appeared}}},
        TMaking{"CreatedForReadingAlone",
                [](const std::string& f, const std::string&) { close(Create(f + "/new", O_RDONLY)); },
                {{"new", TFileChange::Appeared}}},
        TMaking{"KeptOpenWhileWrittenAndChanged",
                [](const std::string& f, const std::string&) {
                  const int fd = Create(f + "/new", O_WRONLY);
                  Write(fd, "x");
                  // The change of mode falls between creation and close, so it is covered by the
                  // one Appeared and gives no Attributes entry.
                  fchmod(fd, 0640);
                  Write(fd, "y");
                  close(fd);
                },
                {{"new", TFileChange::Appeared}}},
        TMaking{"WrittenAgain",
                [](const std::string& f, const std::string&) {
                  // Opened without O_CREAT, so this is the file from before the watch; closing it
                  // after a write tells Written, where a new file would tell Appeared.
                  const int fd = open((f + "/old").c_str(), O_WRONLY | O_APPEND);
                  Write(fd, "x");
                  close(fd);
                },
                {{"old", TFileChange::Written}}},
        TMaking{"Touched",
                [](const std::string& f, const std::string&) {
                  // Access time first, then modification time, in seconds since the epoch. The
                  // file is never opened, so there is no close after writing and only Attributes
                  // is told.
                  const timespec times[2] = {{1000, 0}, {2000, 0}};
                  utimensat(AT_FDCWD, (f + "/old").c_str(), times, 0);
                },
                {{"old", TFileChange::Attributes}}},
        TMaking{"ReadOnly", [](const std::string& f, const std::string&) { chmod((f + "/old").c_str(), 0400); },
                {{"old", TFileChange::Attributes}}},
        TMaking{"Deleted", [](const std::string& f, const std::string&) { unlink((f + "/old").c_str()); },
                {{"old", TFileChange::Vanished}}},
        TMaking{"MovedIn",
                [](const std::string& f, const std::string& outside) { rename(outside.c_str(), (f + "/new").c_str()); },
                {{"new", TFileChange::Appeared}}},
        TMaking{"MovedOut",
                [](const std::string& f, const std::string& outside) { rename((f + "/old").c_str(), (outside + "2").c_str()); },
                {{"old", TFileChange::Vanished}}},
        TMaking{"RenamedWithin",
                [](const std::string& f, const std::string&) { rename((f + "/old").c_str(), (f + "/new").c_str()); },
                {{"old", TFileChange::Vanished}, {"new", TFileChange::Appeared}}},
        TMaking{"SymbolicLink", [](const std::string& f, const std::string&) { symlink("old", (f + "/link").c_str()); },
                {{"link", TFileChange::Appeared}}},
        TMaking{"HardLink", [](const std::string& f, const std::string&) { link((f + "/old").c_str(), (f + "/link").c_str()); },
                {{"link", TFileChange::Appeared}}},
        TMaking{"Folder", [](const std::string& f, const std::string&) { mkdir((f + "/sub").c_str(), 0700); },
                {{"sub", TFileChange::Appeared}}},
        TMaking{"ReadOnlyOpened",
                [](const std::string& f, const std::string&) {
                  char byte = 0;
                  const int fd = open((f + "/old").c_str(), O_RDONLY);
                  // The file was created and closed without a write, so the read meets the end of
                  // the file at once and returns 0.
                  EXPECT_EQ(read(fd, &byte, 1), 0);
                  close(fd);
                },
                {}}),
    [](const testing::TestParamInfo<TMaking>& info) { return std::string(info.param.name); });

// The writer holds the new file open: nothing wakes anybody until it closes the file.
TEST_F(FolderNewsTest, AFileHeldOpenAfterItsCreationTellsNothingBeforeItsClose) {
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(In("later.txt").c_str()), NO_ERROR);
  const int fd = Create(In("later.txt"), O_WRONLY);
  ASSERT_GE(fd, 0);
  Write(fd, "x");
  bool changed = true;
  EXPECT_EQ(watch.Wait(Exit, kQuietWait, &changed), ERROR_TIMEOUT);
  // The time-out shows that nobody was woken; this shows that no entry was quietly stored either.
  EXPECT_EQ(NewsOf(watch, 0), std::vector<TSaid>{});
  Write(fd, "y");
  close(fd);
  // Preset to the opposite of what is expected, so the check below proves that the wait set it.
  changed = false;
  ASSERT_EQ(watch.Wait(Exit, kLongWait, &changed), NO_ERROR);
  EXPECT_TRUE(changed);
  EXPECT_EQ(NewsOf(watch, 0), (std::vector<TSaid>{{"later.txt", TFileChange::Appeared}}));
}

// Another semaphore given to the wait ends it as news does, and is reset with it.
TEST_F(FolderNewsTest, TheOtherSemaphoreEndsTheWait) {
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(In("go.flg").c_str()), NO_ERROR);
  HEV also = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &also, 0, 0), NO_ERROR);
  // Posted before the wait begins: an event semaphore stays posted until it is reset, so the wait
  // finds it and returns without delay.
  ASSERT_EQ(DosPostEventSem(also), NO_ERROR);
  bool changed = false;
  ASSERT_EQ(watch.Wait(Exit, kLongWait, &changed, also), NO_ERROR);
  // No file was touched, yet this counts as a change; the exit semaphore, by contrast, ends a wait
  // with the flag false.
  EXPECT_TRUE(changed);
  // The same semaphore without a new post now runs into the time-out, which proves that the first
  // wait reset it.
  EXPECT_EQ(watch.Wait(Exit, kQuietWait, &changed, also), ERROR_TIMEOUT);
  DosCloseEventSem(also);
}

// The folder's name is a link, d -> first. Whatever the name comes to name, the folder
// it names is watched, that news says so, and the old folder tells nothing any more.
struct TRelink {
  const char* name;
  // The watch is passed along because one row has to take the news between two steps of its
  // change.
  std::function<void(const ScratchDir& dir, TFolderWatch& watch)> relink;
  std::string now;  // what d names afterwards
};

void PrintTo(const TRelink& relink, std::ostream* out) { *out << relink.name; }

class Relinks : public FolderNewsTest, public testing::WithParamInterface<TRelink> {};

TEST_P(Relinks, AreFollowed) {
  ASSERT_EQ(mkdir(Dir.File("first").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Dir.File("second").c_str(), 0700), 0);
  // The relative target is resolved from the folder that holds the link, not from the working
  // directory of the test.
  ASSERT_EQ(symlink("first", Dir.File("d").c_str()), 0);
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(Dir.File("d/go.flg").c_str()), NO_ERROR);
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, Dir.File("first")));

  GetParam().relink(Dir, watch);
  // The entry concerns the folder itself, so its name is empty. The folder keeps number 0 although
  // the name now leads elsewhere, and a change made in two steps still gives one entry.
  EXPECT_EQ(NewsOf(watch, 0), (std::vector<TSaid>{{"", TFileChange::Folder}}));
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, Dir.File(GetParam().now)));
  EXPECT_FALSE(TFolderWatchTesting::Watches(watch, Dir.File("first")));
  // Had the watch on the old folder lingered, this file would show up as Appeared in the next
  // check.
  close(Create(Dir.File("first/go.flg"), O_WRONLY));
  EXPECT_EQ(NewsOf(watch, 0), std::vector<TSaid>{});
  close(Create(Dir.File("d/go.flg"), O_WRONLY));
  EXPECT_EQ(NewsOf(watch, 0), (std::vector<TSaid>{{"go.flg", TFileChange::Appeared}}));
}

INSTANTIATE_TEST_SUITE_P(Table, Relinks,
                         testing::Values(TRelink{"PointedElsewhere",
                                                 [](const ScratchDir& dir, TFolderWatch&) {
                                                   ASSERT_EQ(symlink("second", dir.File("d.new").c_str()), 0);
                                                   // The rename acts on the link itself and replaces it
                                                   // in one step, so there is no moment at which d
                                                   // names nothing.
                                                   ASSERT_EQ(rename(dir.File("d.new").c_str(), dir.File("d").c_str()), 0);
                                                 },
                                                 "second"},
                                         TRelink{"ReplacedByAFolder",
                                                 [](const ScratchDir& dir, TFolderWatch&) {
                                                   // This removes the link and leaves "first" in place;
                                                   // d then becomes a real folder, so the path to be
                                                   // watched afterwards is d itself.
                                                   ASSERT_EQ(unlink(dir.File("d").c_str()), 0);
                                                   ASSERT_EQ(mkdir(dir.File("d").c_str(), 0700), 0);
                                                 },
                                                 "d"},
                                         TRelink{"RemovedAndLinkedAgainLater",
                                                 [](const ScratchDir& dir, TFolderWatch& watch) {
                                                   ASSERT_EQ(unlink(dir.File("d").c_str()), 0);
                                                   // The watch learns that the name names nothing now.
                                                   EXPECT_EQ(NewsOf(watch, 0), std::vector<TSaid>{});
                                                   // The news taken before this step was empty, so the
                                                   // one Folder entry that the shared body expects has
                                                   // to come from this new link.
                                                   ASSERT_EQ(symlink("second", dir.File("d").c_str()), 0);
                                                 },
                                                 "second"}),
                         [](const testing::TestParamInfo<TRelink>& info) { return std::string(info.param.name); });

// The link's target holds a link again, d -> via/in with via -> first: the inner one
// changing is followed too.
TEST_F(FolderNewsTest, ALinkInALinksTargetIsFollowed) {
  ASSERT_EQ(mkdir(Dir.File("first").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Dir.File("first/in").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Dir.File("second").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Dir.File("second/in").c_str(), 0700), 0);
  ASSERT_EQ(symlink("first", Dir.File("via").c_str()), 0);
  // The name now resolves in two steps: d to via/in, and via to first, which ends at first/in.
  ASSERT_EQ(symlink("via/in", Dir.File("d").c_str()), 0);
  TFolderWatch watch;
  ASSERT_EQ(watch.AddFolderOf(Dir.File("d/go.flg").c_str()), NO_ERROR);
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, Dir.File("first/in")));
  ASSERT_EQ(unlink(Dir.File("via").c_str()), 0);
  // Only via changes and d still reads via/in, but the path now ends at second/in. Watching the
  // place of d alone would miss this.
  ASSERT_EQ(symlink("second", Dir.File("via").c_str()), 0);
  EXPECT_EQ(NewsOf(watch, 0), (std::vector<TSaid>{{"", TFileChange::Folder}}));
  EXPECT_TRUE(TFolderWatchTesting::Watches(watch, Dir.File("second/in")));
  EXPECT_FALSE(TFolderWatchTesting::Watches(watch, Dir.File("first/in")));
}

}  // namespace
