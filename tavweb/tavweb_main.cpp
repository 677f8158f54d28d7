// tavweb: a read-only status page of one daemon. Exit code 0 after SIGTERM, SIGINT or
// SIGHUP; 1 when it cannot listen or serve; 2 for a bad command line (the usage on
// standard error).

#include <string>
#include <vector>

#include "base/environment.h"
#include "base/output_settings.h"
#include "base/watch_mode.h"
#include "platform/end_signals.h"
#include "platform/listen_socket.h"
#include "platform/os2.h"
#include "tavweb/web_options.h"
#include "tavweb/web_server.h"

namespace {

// Descriptors kept for one answer besides the connections: the events file, the last-run
// file, the history with its journal files, the log, the metrics file, /proc.
constexpr os2::ULONG kDescriptorsPerAnswer = 24;
constexpr os2::ULONG kMostConnections = 256;
constexpr os2::ULONG kFewestConnections = 4;

void Write(os2::ULONG handle, const std::string& text) {
  os2::DosPutMessage(handle, static_cast<os2::ULONG>(text.size()), text.data());
}

int Fail(const std::string& why) {
  Write(2, "tavweb: " + why + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<TWebOptions> options =
      ParseWebOptions(std::vector<std::string>(argv + 1, argv + argc), TarvonelVariable("TARVONEL_METRICS"), &error);
  if (!options) {
    Write(2, "tavweb: " + error + "\n" + kWebUsage);
    return 2;
  }
  if (options->Help) {
    Write(1, kWebUsage);
    return 0;
  }
  // The daemon's language and encodings (its log file's among them), and its file watch,
  // which the explanations name; a value the daemon refuses is refused.
  if (!ReadOutputEnvironment() || !ReadWatchMode()) return 2;
  os2::CheckNamespaceVariable("tavweb");

  const TListenAddress& listen = options->Listen;
  const int socket = listen.Unix ? os2::ListenOnUnixPath(listen.Path, &error)
                                 : os2::ListenOnAddress(listen.Host, listen.Port, &error);
  if (socket < 0) return Fail("cannot listen on " + listen.Text() + ": " + error);
  // Connections beyond what the descriptor limit leaves are closed as they come.
  const os2::ULONG spare = os2::SpareDescriptors(kMostConnections + kDescriptorsPerAnswer, nullptr);
  if (spare < kFewestConnections + kDescriptorsPerAnswer) {
    os2::CloseListenSocket(socket);
    return Fail("too few descriptors left to serve (" + std::to_string(spare) + "; raise ulimit -n)");
  }
  const unsigned limit = spare - kDescriptorsPerAnswer;

  // Blocked before the server's thread starts, which inherits the mask.
  os2::BlockEndSignals();
  TWebServer server(*options, socket, limit);
  if (!server.Running()) {
    os2::CloseListenSocket(socket);
    return Fail("cannot start the HTTP server on " + listen.Text());
  }
  TListenAddress shown = listen;
  if (!shown.Unix) shown.Port = os2::ListeningPort(socket);
  Write(1, "tavweb: serving " + (shown.Unix ? "on " + shown.Text() + " (a Unix socket of mode 0600)" : "http://" + shown.Text() + "/") +
               (shown.Loopback ? "" : " to the network: the events file's commands can be read there") + "\n");
  os2::WaitForEndSignal();
  server.Stop();
  os2::CloseListenSocket(socket);
  if (listen.Unix) os2::RemoveUnixSocket(listen.Path);
  return 0;
}
