#pragma once
// The HTTP binding: libmicrohttpd on a listening socket made beforehand, with one internal
// thread that polls every connection through epoll, so that a slow client holds up nobody.
// A connection limit below the descriptors the process may open, a timeout for an idle
// connection and a memory limit per connection: a request line or headers beyond it get
// 414 or 431 from the library, a client that goes quiet is dropped, and connections over
// the limit are closed at once while the others are served.

#include <cstddef>

#include "tavweb/web_options.h"

struct MHD_Daemon;

inline constexpr unsigned kIdleTimeoutSeconds = 10;
inline constexpr std::size_t kConnectionMemory = 16 * 1024;

class TWebServer {
 public:
  // Serves on listenSocket (which it does not close) until Stop or the end of the object.
  TWebServer(const TWebOptions& options, int listenSocket, unsigned connectionLimit);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  bool Running() const { return Daemon != nullptr; }
  void Stop();

 private:
  const TWebOptions& Options;
  MHD_Daemon* Daemon = nullptr;
};
