#pragma once
// A service manager's notification socket for the tests that listen to what the daemon
// tells it (NOTIFY_SOCKET).

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

// A service manager's notification socket: a datagram socket in the scratch directory.
class TManagerSocket {
 public:
  explicit TManagerSocket(const std::string& path) : Path(path) {
    Fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    Bound = Fd >= 0 && bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~TManagerSocket() {
    if (Fd >= 0) close(Fd);
  }
  TManagerSocket(const TManagerSocket&) = delete;
  TManagerSocket& operator=(const TManagerSocket&) = delete;

  bool Usable() const { return Bound; }
  std::pair<std::string, std::string> Variable() const { return {"NOTIFY_SOCKET", Path}; }

  // Takes every datagram that has arrived into Received.
  void Drain() {
    char buffer[4096];
    for (ssize_t count; (count = recv(Fd, buffer, sizeof buffer, 0)) > 0;) Received.emplace_back(buffer, count);
  }
  bool WaitFor(const std::string& state, std::size_t times = 1) {
    return testing_support::WaitUntil(
        [&] {
          Drain();
          return static_cast<std::size_t>(std::count(Received.begin(), Received.end(), state)) >= times;
        },
        10000);
  }
  // What arrived, without the watchdog's heartbeats.
  std::vector<std::string> States() const {
    std::vector<std::string> states;
    for (const std::string& state : Received) {
      if (state != "WATCHDOG=1") states.push_back(state);
    }
    return states;
  }
  std::vector<std::string> Received;

 private:
  std::string Path;
  int Fd = -1;
  bool Bound = false;
};
