// The failure hook's environment: the daemon's variables, then the run's five, which
// replace any of the same name.

#include "exec/failure_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks FailureHookEnvironment by the block it returns; no hook is started. Entries splits that
// block at its zero bytes and stops at the empty entry that closes it, so the tests compare
// contents and order as plain lists. One test passes a daemon block with names to drop and to
// keep, the other a null pointer.
std::vector<std::string> Entries(const std::string& block) {
  std::vector<std::string> entries;
  for (std::size_t at = 0; at < block.size() && block[at] != '\0';) {
    const std::size_t end = block.find('\0', at);
    entries.push_back(block.substr(at, end - at));
    at = end + 1;
  }
  return entries;
}

TEST(FailureHookEnvironment, KeepsTheDaemonsVariablesAndReplacesTheRunsOwn) {
  // The length is explicit because a plain C string would end at the first zero byte: 10 + 19 + 21
  // + 11 bytes of entries, plus the closing zero, make 62.
  const std::string daemon("PATH=/bin\0TARVONEL_EVENT=OLD\0TARVONEL_EVENTS=kept\0HOME=/root\0\0", 62);
  const TFailedRun run{"NIGHTLY", 12, "TIME", TCommandStatus{true, 3, "backup --all"}};
  const std::string block = FailureHookEnvironment(daemon.c_str(), run);
  // Ends the test on a shorter block, where size() - 2 would wrap round and substr would throw.
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(block.size() - 2), std::string("\0\0", 2));
  // TARVONEL_EVENTS must survive: a name is replaced only when it matches right up to the "=".
  EXPECT_EQ(Entries(block), (std::vector<std::string>{"PATH=/bin", "TARVONEL_EVENTS=kept", "HOME=/root",
                                                      "TARVONEL_EVENT=NIGHTLY", "TARVONEL_GROUP=12",
                                                      "TARVONEL_TRIGGER=TIME", "TARVONEL_FAILED_COMMAND=backup --all",
                                                      "TARVONEL_EXIT_STATUS=3"}));
}

TEST(FailureHookEnvironment, OfNoEnvironmentHoldsTheRunAlone) {
  const TFailedRun run{"X", 0, "STARTUP", TCommandStatus{true, -9, "REXX"}};
  EXPECT_EQ(Entries(FailureHookEnvironment(nullptr, run)),
            (std::vector<std::string>{"TARVONEL_EVENT=X", "TARVONEL_GROUP=0", "TARVONEL_TRIGGER=STARTUP",
                                      "TARVONEL_FAILED_COMMAND=REXX", "TARVONEL_EXIT_STATUS=-9"}));
}

}  // namespace
