#pragma once
// For tests: another process that does one thing (holds a file open, takes a lock) and
// stays until the test lets it go. Started with fork, so the child runs only the given
// function and ends with _exit; it never returns into the test framework.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testing_support {

class TestChild {
 public:
  // hold runs in the child; its result comes back through Ready().
  explicit TestChild(const std::function<int()>& hold) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(ready[0]);
      close(release[1]);
      const int result = hold();
      (void)!write(ready[1], &result, sizeof(result));
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    ReadyFd = ready[0];
    ReleaseFd = release[1];
  }
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;
  ~TestChild() { Release(); }

  // What hold returned; -1 when the child could not be started or died first.
  int Ready() {
    if (!Known) {
      Known = true;
      if (ReadyFd < 0 || read(ReadyFd, &Result, sizeof(Result)) != sizeof(Result)) Result = -1;
    }
    return Result;
  }

  // Lets the child end and waits until it has; whatever it held is given up.
  void Release() {
    if (Pid <= 0) return;
    Ready();
    close(ReleaseFd);
    close(ReadyFd);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = -1;
  }

 private:
  pid_t Pid = -1;
  int ReadyFd = -1;
  int ReleaseFd = -1;
  bool Known = false;
  int Result = -1;
};

}  // namespace testing_support
