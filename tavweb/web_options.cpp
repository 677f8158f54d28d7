// The options, each as "--name value" or "--name=value", and the listen address.

#include "tavweb/web_options.h"

#include "base/number.h"
#include "platform/listen_socket.h"

// Turns a command line into a TWebOptions, or into no value with a reason in *error.
// ParseWebOptions starts from the defaults and takes the arguments from left to right, so that a
// later option replaces an earlier one. It hands the value of --listen to ParseListenAddress,
// which splits, checks and classifies it; TListenAddress::Text goes the other way and writes an
// address in a form the parser reads.
const char* const kWebUsage =
    "usage: tavweb [--listen ADDR] [--events FILE] [--last-run FILE] [--history DB] [--log FILE]\n"
    "              [--metrics FILE]\n"
    "  --listen ADDR      where to serve the page: HOST:PORT, [IPV6]:PORT or unix:PATH\n"
    "                     (default 127.0.0.1:8866; any other than a loopback address shows\n"
    "                     the events file, its commands included, to whoever reaches it)\n"
    "  --events FILE      the daemon's events file (default events.tav)\n"
    "  --last-run FILE    its last-run file (default: SaveEvents, else \\events.las)\n"
    "  --history DB       its run history (default: TARVONEL_HISTORY)\n"
    "  --log FILE         its log file, whose end the page shows (default: none)\n"
    "  --metrics FILE     its metrics file, served as /metrics (default: TARVONEL_METRICS)\n"
    "Ends on SIGTERM, SIGINT or SIGHUP with 0; 2 for a bad command line, 1 when it cannot listen.\n";

namespace {

// The limit of 65535 given to ParseDecimal keeps the cast to 16 bits from losing anything; port
// stays as it was when the text is refused.
bool ParsePort(const std::string& text, std::uint16_t& port) {
  std::uint64_t value = 0;
  if (!ParseDecimal(text, 65535, value)) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

std::string TListenAddress::Text() const {
  if (Unix) return "unix:" + Path;
  // Only an IPv6 host holds a colon, and it needs its brackets back to be told from the port.
  const std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  return host + ":" + std::to_string(Port);
}

std::optional<TListenAddress> ParseListenAddress(const std::string& text, std::string* error) {
  TListenAddress address;
  if (text.rfind("unix:", 0) == 0) {
    address.Unix = true;
    address.Path = text.substr(5);
    address.Loopback = true;
    // On Linux a socket address has 108 bytes for the path, one of them for the ending zero.
    if (address.Path.empty() || address.Path.size() > 107) {
      *error = "a Unix socket path takes 1 to 107 bytes: \"" + text + "\"";
      return std::nullopt;
    }
    return address;
  }
  // The last colon is the one before the port, as IPv6 has colons of its own. "[::1]" without a
  // port splits into "[:" and "1]", and is then refused for its host.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    *error = "no port in \"" + text + "\" (HOST:PORT, [IPV6]:PORT or unix:PATH)";
    return std::nullopt;
  }
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (host.find(':') == std::string::npos) host.clear();  // brackets hold IPv6 only
  } else if (host.find(':') != std::string::npos) {
    host.clear();  // IPv6 needs its brackets, or its port is not told from it
  }
  if (host == "localhost") host = "127.0.0.1";
  // A host left empty, or cleared above for wrong brackets, is refused here with the same message
  // as a name.
  const os2::TAddressKind kind = os2::ClassifyAddress(host);
  if (kind == os2::TAddressKind::Invalid) {
    *error = "not a numeric address: \"" + text + "\" (names other than localhost are not looked up)";
    return std::nullopt;
  }
  if (!ParsePort(text.substr(colon + 1), address.Port)) {
    *error = "bad port in \"" + text + "\" (0 to 65535)";
    return std::nullopt;
  }
  address.Host = host;
  address.Loopback = kind == os2::TAddressKind::Loopback;
  return address;
}

std::optional<TWebOptions> ParseWebOptions(const std::vector<std::string>& args, const char* metricsDefault,
                                           std::string* error) {
  TWebOptions options;
  // The default is a loopback address by construction: only --listen reaches others.
  options.Listen = *ParseListenAddress(kDefaultListen, error);
  if (metricsDefault != nullptr && *metricsDefault != '\0') options.Metrics = metricsDefault;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only the first '=' splits, so "--log=a=b" gives the value "a=b"; a word without the leading
    // "--" stays whole.
    if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" || name == "-h") {
      if (value) {
        *error = name + " takes no value";
        return std::nullopt;
      }
      // Parsing goes on after --help, so a bad argument behind it still fails the whole line.
      options.Help = true;
      continue;
    }
    // This comes before a value is looked for, so that an unknown option at the end is reported as
    // unknown and not as lacking its value.
    if (name != "--listen" && name != "--events" && name != "--last-run" && name != "--history" && name != "--log" &&
        name != "--metrics") {
      *error = args[i].rfind('-', 0) == 0 ? "unknown option \"" + args[i] + "\"" : "unexpected argument \"" + args[i] + "\"";
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like: "--log --events" makes "--events" the
      // log file.
      value = args[++i];
    }
    if (value->empty()) {
      *error = "bad value for " + name + ": \"\"";
      return std::nullopt;
    }
    if (name == "--listen") {
      const std::optional<TListenAddress> listen = ParseListenAddress(*value, error);
      // *error already holds the reason from ParseListenAddress.
      if (!listen) return std::nullopt;
      options.Listen = *listen;
    } else if (name == "--events") {
      options.EventsFile = *value;
    } else if (name == "--last-run") {
      options.LastRunFile = *value;
    } else if (name == "--history") {
      options.History = *value;
    } else if (name == "--log") {
      options.Log = *value;
    } else {
      // The name check above leaves only --metrics for this branch; a new option has to be added
      // in both places.
      options.Metrics = *value;
    }
  }
  return options;
}
