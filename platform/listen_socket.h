#pragma once
// Listening stream sockets for a server whose library does its own accepting: a numeric
// IPv4 or IPv6 address with a port, or a Unix socket of mode 0600. The caller hands the
// descriptor to the library and closes it through CloseListenSocket.

#include <cstdint>
#include <string>

namespace os2 {

enum class TAddressKind { Invalid, Loopback, Other };

// What a numeric address is: 127.0.0.0/8 and ::1 (also as ::ffff:127.x.y.z) are the
// loopback; names are Invalid, as is anything inet_pton does not take.
TAddressKind ClassifyAddress(const std::string& host);

// A socket listening on host:port (port 0: one the kernel picks), close-on-exec; -1 with
// the reason in *why.
int ListenOnAddress(const std::string& host, std::uint16_t port, std::string* why);
// The port a listening socket has.
std::uint16_t ListeningPort(int socket);
// A socket listening at path, mode 0600 from the moment it exists. A socket left there by
// a server that ended (nobody accepts on it) is replaced; anything else at path is
// refused. -1 with the reason in *why.
int ListenOnUnixPath(const std::string& path, std::string* why);
void CloseListenSocket(int socket);
// Removes the Unix socket at path that this process made.
void RemoveUnixSocket(const std::string& path);

}  // namespace os2
