// The service manager's socket: each state arrives as one datagram, again and again, and
// the watchdog is asked for only through WATCHDOG_USEC for this process.

#include "platform/service.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// A datagram socket at a path of a scratch directory that NOTIFY_SOCKET names while the
// object lives.
class TNotifySocket {
 public:
  TNotifySocket() {
    Fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Dir.File("notify");
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
  }
  ~TNotifySocket() {
    unsetenv("NOTIFY_SOCKET");
    close(Fd);
  }

  // The next datagram, or empty when none is waiting.
  std::string Next() const {
    char buffer[512];
    const ssize_t count = recv(Fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
  }

 private:
  testing_support::ScratchDir Dir;
  int Fd = -1;
};

TEST(Service, EveryStateArrivesAsOneDatagram) {
  TNotifySocket manager;
  os2::ServiceNotify("STATUS=Tarvonel, Init");
  os2::ServiceNotify("READY=1");
  EXPECT_EQ(manager.Next(), "STATUS=Tarvonel, Init");
  EXPECT_EQ(manager.Next(), "READY=1");
  EXPECT_EQ(manager.Next(), "");
}

TEST(Service, TheWatchdogIsRequestedForThisProcessOnly) {
  setenv("WATCHDOG_USEC", "2000000", 1);
  EXPECT_TRUE(os2::ServiceWatchdogRequested());
  setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
  EXPECT_TRUE(os2::ServiceWatchdogRequested());
  setenv("WATCHDOG_PID", std::to_string(getppid()).c_str(), 1);
  EXPECT_FALSE(os2::ServiceWatchdogRequested());
  unsetenv("WATCHDOG_PID");
  unsetenv("WATCHDOG_USEC");
  EXPECT_FALSE(os2::ServiceWatchdogRequested());
}

}  // namespace
