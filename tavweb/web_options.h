#pragma once
// The command line of tavweb. The files default as tavcheck's do (events.tav; the
// last-run file from SaveEvents; the history from TARVONEL_HISTORY), the metrics file from
// TARVONEL_METRICS; the listen address is 127.0.0.1:8866 unless --listen names another.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TListenAddress {
  bool Unix = false;
  std::string Path;  // Unix: the socket's path
  std::string Host;  // otherwise: a numeric IPv4 or IPv6 address (without brackets)
  std::uint16_t Port = 0;
  bool Loopback = false;

  // "unix:PATH", "127.0.0.1:8866", "[::1]:8866".
  std::string Text() const;
};

inline constexpr const char* kDefaultListen = "127.0.0.1:8866";

struct TWebOptions {
  TListenAddress Listen;
  std::string EventsFile = "events.tav";
  std::optional<std::string> LastRunFile;
  std::optional<std::string> History;
  std::optional<std::string> Log;
  std::optional<std::string> Metrics;
  bool Help = false;
};

// "unix:PATH" (a path of 1 to 107 bytes), "HOST:PORT" with HOST a numeric IPv4 address
// or "localhost" (127.0.0.1), or "[IPV6]:PORT"; PORT 0..65535 (0: the kernel picks one).
// None with the reason in *error.
std::optional<TListenAddress> ParseListenAddress(const std::string& text, std::string* error);

// The options, or none with the reason in *error. metricsDefault: the value of
// TARVONEL_METRICS (null: none).
std::optional<TWebOptions> ParseWebOptions(const std::vector<std::string>& args, const char* metricsDefault,
                                           std::string* error);

extern const char* const kWebUsage;
