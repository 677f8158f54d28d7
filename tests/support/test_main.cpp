// The main of every test binary. Each test process works in a namespace of named objects
// of its own, so that test binaries run in parallel and never touch a running daemon;
// child processes that a test starts inherit it.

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
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
