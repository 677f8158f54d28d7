// Console output: whole messages, the ignored signals, the terminal title and the beep,
// each tried in a child process whose standard streams the test chooses.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/os2.h"
#include "platform/test_child.h"

using namespace os2;
using testing_support::TestChild;

namespace {

// Everything that arrives on fd until it ends or nothing more comes for a while.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  pollfd waiting{fd, POLLIN, 0};
  while (poll(&waiting, 1, 2000) > 0) {
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count <= 0) break;
    text.append(buffer, count);
  }
  return text;
}

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(Fds), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (Fds[0] >= 0) close(Fds[0]);
    Fds[0] = -1;
  }
  void CloseWrite() {
    if (Fds[1] >= 0) close(Fds[1]);
    Fds[1] = -1;
  }
  int Fds[2] = {-1, -1};
};

// A pseudo-terminal whose master side the test reads.
struct Terminal {
  Terminal() {
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(Master, 0);
    EXPECT_EQ(grantpt(Master), 0);
    EXPECT_EQ(unlockpt(Master), 0);
    Slave = ptsname(Master);
  }
  ~Terminal() { close(Master); }
  int Master;
  std::string Slave;
};

TEST(Console, AMessageArrivesWholeEvenWhenThePipeTakesItInParts) {
  Pipe out;
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i) + "\n\r";
  std::string received;
  std::thread reader([&] {
    char buffer[1000];  // small reads, so the writer meets a full pipe
    ssize_t count;
    while ((count = read(out.Fds[0], buffer, sizeof(buffer))) > 0) received.append(buffer, count);
  });
  EXPECT_EQ(DosPutMessage(out.Fds[1], static_cast<ULONG>(text.size()), text.data()), NO_ERROR);
  out.CloseWrite();
  reader.join();
  EXPECT_EQ(received, text);
}

TEST(Console, TheDaemonSurvivesCtrlCCtrlBackslashAndAClosedOutput) {
  TestChild child([] {
    InitConsole();
    raise(SIGINT);
    raise(SIGQUIT);
    int fds[2];
    if (pipe(fds) != 0) return 2;
    close(fds[0]);
    const APIRET rc = DosPutMessage(fds[1], 5, "lost\n");
    return rc != NO_ERROR ? 0 : 1;
  });
  // -1 when a signal ended the child before it could answer.
  EXPECT_EQ(child.Ready(), 0);
}

TEST(Console, CtrlCNeverReachesAHandlerThatAnotherLibrarySetsForAWhile) {
  TestChild child([] {
    InitConsole();
    // As the REXX interpreter does for the length of a run: a handler of its own.
    struct sigaction handler {};
    handler.sa_handler = [](int) { _exit(3); };
    sigaction(SIGINT, &handler, nullptr);
    std::thread later([] {
      kill(getpid(), SIGINT);
      usleep(20000);
    });
    later.join();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, nullptr);  // the run ends: what was pending is dropped
    return 0;
  });
  EXPECT_EQ(child.Ready(), 0);
}

TEST(Console, TheTitleGoesToATerminalWithoutControlCharacters) {
  Terminal terminal;
  TestChild child([&] {
    const int slave = open(terminal.Slave.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, STDOUT_FILENO) < 0) return 1;
    SetTerminalTitle("Tarvonel, \033W\aait");
    return 0;
  });
  ASSERT_EQ(child.Ready(), 0);
  child.Release();
  EXPECT_EQ(Drain(terminal.Master), "\033]0;Tarvonel, Wait\a");
}

struct Seen {
  std::string output;    // on the redirected standard output and error
  std::string terminal;  // on the controlling terminal
};

// Sets the title, beeps and writes "end", with standard output and error going into a
// pipe, in a new session that has the test's terminal as its controlling terminal or none.
Seen TitleAndBeepWithOutputRedirected(bool controllingTerminal) {
  Terminal terminal;
  Pipe out;
  TestChild child([&] {
    setsid();
    // Opened without O_NOCTTY by a session leader, it becomes the controlling terminal.
    if (controllingTerminal && open(terminal.Slave.c_str(), O_RDWR) < 0) return 1;
    if (dup2(out.Fds[1], STDOUT_FILENO) < 0 || dup2(out.Fds[1], STDERR_FILENO) < 0) return 1;
    SetTerminalTitle("Tarvonel, Init");
    DosBeep(1000, 100);
    DosPutMessage(STDOUT_FILENO, 3, "end");
    return 0;
  });
  EXPECT_EQ(child.Ready(), 0);
  child.Release();
  out.CloseWrite();
  // Without a controlling terminal nobody opened the slave side: there is nothing to read.
  return Seen{Drain(out.Fds[0]), controllingTerminal ? Drain(terminal.Master) : std::string()};
}

TEST(Console, NoTitleAndNoBeepGoIntoRedirectedOutput) {
  const Seen seen = TitleAndBeepWithOutputRedirected(false);
  EXPECT_EQ(seen.output, "end");
}

TEST(Console, TheBeepGoesToTheControllingTerminal) {
  const Seen seen = TitleAndBeepWithOutputRedirected(true);
  EXPECT_EQ(seen.output, "end");
  EXPECT_EQ(seen.terminal, "\a");
}

}  // namespace
