// Which news of their folder may make the file events due, and so asks them before the
// next pass: their own file, or a new match of the mask; the folder replaced, always.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "events/change_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "events/trigger_test_support.h"
#include "tests/support/stdout_capture.h"

namespace {

using os2::TFileChange;

// A row names the event to build, then the file name and the kind of change handed to WokenBy, and
// the answer it must give. Rows for TFileChange::Folder carry an empty name.
struct TCase {
  const char* event;  // "flag", "!flag", "mask", "change"
  const char* name;
  TFileChange change;
  bool woken;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of TCase;
// without it a failing row would be shown as raw bytes.
void PrintTo(const TCase& c, std::ostream* out) {
  *out << c.event << " " << c.name << " " << static_cast<int>(c.change);
}

// Whatever is not matched by the first two branches becomes a change event, so a new kind needs a
// branch of its own before the last return.
std::unique_ptr<TEvent> Make(const std::string& kind) {
  // The folder is not expected to exist: the answers have to come from the name and the change
  // alone. Events get the full path, while the rows give the bare file name.
  const std::string path = "/no/such/folder/";
  if (kind == "flag" || kind == "!flag") {
    // The comparison gives true for "flag" and false for "!flag", the one thing in which the two
    // events differ.
    return std::make_unique<TFlagEvent>("E", 1, "", 0, trigger_test::NoCommands("E"), path + "go.flg", kind == "flag", false);
  }
  // The star may stand for nothing, so "in.dxt" matches as well as "in1.dat"; "in1.txt" fails at
  // the "d".
  if (kind == "mask") return std::make_unique<TMaskEvent>("E", 1, "", 0, trigger_test::NoCommands("E"), path + "in*.d?t");
  return std::make_unique<TChangeEvent>("E", 1, "", 0, trigger_test::NoCommands("E"), path + "log.txt", false);
}

class WokenBy : public trigger_test::TSettingsFixture, public testing::WithParamInterface<TCase> {};

TEST_P(WokenBy, Table) {
  // Must begin before Make and end before the check, so that a failure report still reaches
  // standard output.
  TStdoutCapture quiet;  // the construction's log lines
  const auto event = Make(GetParam().event);
  quiet.Finish();
  EXPECT_EQ(event->WokenBy(GetParam().name, GetParam().change), GetParam().woken);
}

// "Go.flg" shows that case counts, "log.txt2" that the whole name is compared and not just its
// beginning.
INSTANTIATE_TEST_SUITE_P(
    Table, WokenBy,
    testing::Values(TCase{"flag", "go.flg", TFileChange::Appeared, true}, TCase{"flag", "go.flg", TFileChange::Written, true},
                    TCase{"flag", "go.flg", TFileChange::Attributes, true},
                    TCase{"flag", "go.flg", TFileChange::Vanished, false}, TCase{"flag", "Go.flg", TFileChange::Appeared, false},
                    TCase{"flag", "other", TFileChange::Appeared, false}, TCase{"flag", "", TFileChange::Folder, true},
                    TCase{"!flag", "go.flg", TFileChange::Vanished, true}, TCase{"!flag", "go.flg", TFileChange::Appeared, false},
                    TCase{"!flag", "go.flg", TFileChange::Written, false}, TCase{"!flag", "other", TFileChange::Vanished, false},
                    TCase{"!flag", "", TFileChange::Folder, true},
                    TCase{"mask", "in1.dat", TFileChange::Appeared, true}, TCase{"mask", "in.dxt", TFileChange::Appeared, true},
                    TCase{"mask", "in1.dat", TFileChange::Written, false},
                    TCase{"mask", "in1.dat", TFileChange::Attributes, false},
                    TCase{"mask", "in1.dat", TFileChange::Vanished, false}, TCase{"mask", "in1.txt", TFileChange::Appeared, false},
                    TCase{"mask", "", TFileChange::Folder, true},
                    TCase{"change", "log.txt", TFileChange::Appeared, true}, TCase{"change", "log.txt", TFileChange::Written, true},
                    TCase{"change", "log.txt", TFileChange::Attributes, true},
                    TCase{"change", "log.txt", TFileChange::Vanished, true}, TCase{"change", "log.txt2", TFileChange::Written, false},
                    TCase{"change", "", TFileChange::Folder, true}));

}  // namespace
