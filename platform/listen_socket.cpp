// socket, bind and listen, with the Unix socket bound under a umask that leaves only its
// owner's permissions, so that nobody else can connect in the moment before a chmod.

#include "platform/listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os2 {

namespace {

// Connections that have arrived but are not accepted yet queue up to this length; Linux caps it
// further at its own somaxconn.
constexpr int kBacklog = 128;

// Reads errno, so it has to run before any cleanup call such as close, which may overwrite it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Takes over fd: it comes back listening, or is closed here on failure, so callers must not close
// it again after -1.
int Listen(int fd, const sockaddr* address, socklen_t length, std::string* why) {
  if (bind(fd, address, length) != 0) {
    *why = SystemError("bind");
    close(fd);
    return -1;
  }
  if (listen(fd, kBacklog) != 0) {
    *why = SystemError("listen");
    close(fd);
    return -1;
  }
  return fd;
}

bool Fill(const std::string& path, sockaddr_un& address, std::string* why) {
  address = {};
  address.sun_family = AF_UNIX;
  // One byte stays free for the terminating NUL, which the zeroed address supplies. With Linux's
  // 108-byte sun_path, a path of 107 bytes fits and one of 108 is refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    *why = "a Unix socket path takes 1 to " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A socket at path that nobody accepts on.
bool IsDeadSocket(const std::string& path, const sockaddr_un& address) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a socket does not count and stays in
  // place.
  if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  // Only a refused connection shows that nobody listens. Any other failure, such as missing
  // permission, leaves the file alone, and the later bind reports the path as taken.
  const bool refused = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       errno == ECONNREFUSED;
  close(probe);
  return refused;
}

}  // namespace

TAddressKind ClassifyAddress(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127 ? TAddressKind::Loopback : TAddressKind::Other;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return TAddressKind::Loopback;
    if (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127) return TAddressKind::Loopback;
    return TAddressKind::Other;
  }
  return TAddressKind::Invalid;
}

int ListenOnAddress(const std::string& host, std::uint16_t port, std::string* why) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const bool isV4 = inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1;
  if (!isV4 && inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) != 1) {
    *why = "not a numeric IPv4 or IPv6 address: " + host;
    return -1;
  }
  const int fd = socket(isV4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = SystemError("socket");
    return -1;
  }
  const int on = 1;
  // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (isV4) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    return Listen(fd, reinterpret_cast<const sockaddr*>(&v4), sizeof v4, why);
  }
  // An IPv6 address means IPv6 only: "::" does not take IPv4 as well.
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  return Listen(fd, reinterpret_cast<const sockaddr*>(&v6), sizeof v6, why);
}

std::uint16_t ListeningPort(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // Gives the real port after a bind to port 0; 0 stands for a failed query or a socket that is
  // not IPv4 or IPv6.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

int ListenOnUnixPath(const std::string& path, std::string* why) {
  sockaddr_un address{};
  if (!Fill(path, address, why)) return -1;
  // bind fails on a path that exists, even when its server is gone.
  if (IsDeadSocket(path, address)) unlink(path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = SystemError("socket");
    return -1;
  }
  // The program is single-threaded while it sets up, so the umask changes for nobody else.
  const mode_t before = umask(0177);
  // bind creates the file with 0777 less the umask: 0777 & ~0177 = 0600.
  const int listening = Listen(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address, why);
  umask(before);
  if (listening >= 0 && chmod(path.c_str(), 0600) != 0) {
    *why = SystemError("chmod " + path);
    close(listening);
    return -1;
  }
  return listening;
}

// Accepts the -1 of a failed listen call. A Unix socket's file stays until RemoveUnixSocket.
void CloseListenSocket(int socket) {
  if (socket >= 0) close(socket);
}

void RemoveUnixSocket(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(path.c_str());
}

}  // namespace os2
