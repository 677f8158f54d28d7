// The main of every test binary. Each test process works in a namespace of named objects
// of its own, so that test binaries run in parallel and never touch a running daemon;
// child processes that a test starts inherit it. What would change the daemon's output or
// reach a service manager is removed; the tests that need it set it for their child.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  // A test binary started by another test keeps the namespace it was given.
  const char* given = std::getenv("TARVONEL_NAMESPACE");
  if (given == nullptr || std::string(given).rfind("test-", 0) != 0) {
    const std::string ns = "test-" + std::to_string(getpid());
    setenv("TARVONEL_NAMESPACE", ns.c_str(), 1);
  }
  for (const char* name : {"TARVONEL_CHARSET", "TARVONEL_LANG", "JOURNAL_STREAM", "NOTIFY_SOCKET", "WATCHDOG_USEC",
                           "WATCHDOG_PID"}) {
    unsetenv(name);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
