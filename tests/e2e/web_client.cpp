// Sockets and poll, as a test may use them.

#include "tests/e2e/web_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace web_testing {

namespace {

// Starts the server under test and talks to it over blocking loopback sockets, directly, through a
// relay or by way of a headless browser. A request goes out through Connect and SendAll, and
// Exchange gathers the reply as raw text, from which StatusOf and Get cut the code and the body.
// The relay serves all its connections on one thread, so the callback it is given runs there and
// holds up every pair until it returns.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// send may take only part of the bytes, so the loop goes on from the offset reached: when 1000 of
// 1500 go out, the next call gets the last 500. Without MSG_NOSIGNAL, a write to a closed peer
// could end the test process with SIGPIPE.
bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// dir is kept by reference and must outlive this object, because Output reads through it at each
// call.
TWebProcess::TWebProcess(const testing_support::ScratchDir& dir, const std::vector<std::string>& args,
                         const testing_support::ChildSetup& setup)
    : Dir(dir) {
  std::vector<std::string> all = {"--listen", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  Child = std::make_unique<testing_support::ChildProcess>(testing_support::BinaryPath("tavweb"), all, dir.Path(),
                                                          dir.File("web.txt"), setup);
  // The port is known only from what the child prints, so its output is read again until the line
  // is there. A child that never prints it leaves PortNumber at 0, which the caller has to check.
  testing_support::WaitUntil(
      [this] {
        const std::string output = Output();
        const std::string head = "tavweb: serving http://127.0.0.1:";
        const std::size_t at = output.find(head);
        if (at == std::string::npos) return false;
        // atoi stops at the first character that is no digit: "40123/" after the head gives 40123.
        PortNumber = std::atoi(output.c_str() + at + head.size());
        return PortNumber != 0;
      },
      20000);
}

std::string TWebProcess::Output() const { return Dir.Read("web.txt"); }

std::string Exchange(int port, const std::string& request, int timeoutMs) {
  const int fd = Connect(port);
  if (fd < 0) return "<no connection>";
  std::string answer;
  SendAll(fd, request);
  // The end is fixed once, so a peer that sends a little at a time cannot stretch the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      answer += "<timeout>";
      break;
    }
    pollfd wait{fd, POLLIN, 0};
    // A poll that ran out or was interrupted goes back to the top, where the time left decides.
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Zero is the peer's close, the normal end of an answer; an error ends it too, and what came
    // before is kept.
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer;
}

std::string Get(int port, const std::string& path) {
  const std::string answer = Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  if (StatusOf(answer) != 200) return "";
  // The blank line, CR LF CR LF, ends the headers, hence the 4 bytes skipped. The rest is returned
  // as received, with no transfer coding undone.
  const std::size_t body = answer.find("\r\n\r\n");
  return body == std::string::npos ? "" : answer.substr(body + 4);
}

int StatusOf(const std::string& answer) {
  // "HTTP/1.1 " takes 9 characters, so the three digits stand at 9 to 11 and need a length of 12.
  // "<no connection>" fails the prefix test and gives 0, but an answer that timed out after its
  // status line still gives its code.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

TRelay::TRelay(int target, std::string path, std::function<void()> before)
    : Target(target), Path(std::move(path)), Before(std::move(before)) {
  Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the kernel picks a free one, and getsockname reads it
  // back in network byte order.
  bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(Listener, 64);
  socklen_t length = sizeof address;
  getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length);
  PortNumber = ntohs(address.sin_port);
  if (pipe2(WakePipe, O_CLOEXEC) != 0) WakePipe[0] = WakePipe[1] = -1;
  // Started last, since Serve reads the listener and the pipe without a lock.
  Thread = std::thread([this] { Serve(); });
}

TRelay::~TRelay() {
  // The byte wakes Serve from poll and makes it leave; nobody reads it. The join has to come
  // before the closes, or the thread could still poll descriptors whose numbers are already in use
  // elsewhere.
  if (write(WakePipe[1], "x", 1) != 1) {
  }
  Thread.join();
  close(Listener);
  close(WakePipe[0]);
  close(WakePipe[1]);
}

// One thread for every connection: a client and its server side, polled together.
void TRelay::Serve() {
  struct TPair {
    int Client;
    int Server;
    std::string Seen;
  };
  std::vector<TPair> pairs;
  bool ran = false;
  for (;;) {
    // Built anew each round, as pairs come and go. After the pipe and the listener, pair i has its
    // client at 2 + 2i and its server at 3 + 2i, so pair 1 sits at 4 and 5.
    std::vector<pollfd> waits{{WakePipe[0], POLLIN, 0}, {Listener, POLLIN, 0}};
    for (const TPair& pair : pairs) {
      waits.push_back({pair.Client, POLLIN, 0});
      waits.push_back({pair.Server, POLLIN, 0});
    }
    if (poll(waits.data(), waits.size(), 1000) < 0) continue;
    if (waits[0].revents != 0) break;
    // A pair accepted below was not polled this round: its turn comes with the next one.
    const std::size_t polled = pairs.size();
    if (waits[1].revents & POLLIN) {
      const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? Connect(Target) : -1;
      if (server >= 0) pairs.push_back({client, server, {}});
      else if (client >= 0) close(client);
    }
    // Pairs are only marked in the loop below; erasing there would shift the later ones away from
    // their slots in waits.
    std::vector<bool> closed(pairs.size(), false);
    for (std::size_t i = 0; i < polled; ++i) {
      const pollfd& fromClient = waits[2 + 2 * i];
      const pollfd& fromServer = waits[3 + 2 * i];
      char buffer[65536];
      // Any event leads to recv, not just POLLIN, so that a hang-up or an error shows as n <= 0
      // and closes the pair.
      if (fromClient.revents != 0) {
        const ssize_t n = recv(pairs[i].Client, buffer, sizeof buffer, 0);
        if (n <= 0) {
          closed[i] = true;
        } else {
          // A request line may arrive in pieces, so the search covers all that this client has
          // sent: "GET /pa" and then "ge" still matches /page.
          pairs[i].Seen.append(buffer, static_cast<std::size_t>(n));
          if (!ran && pairs[i].Seen.find("GET " + Path) != std::string::npos) {
            // One flag for the whole relay, so the step runs at most once over all pairs. The
            // bytes that completed the match are held here and reach the server only after it
            // returns.
            ran = true;
            Before();
          }
          closed[i] = !SendAll(pairs[i].Server, std::string(buffer, static_cast<std::size_t>(n)));
        }
      }
      if (fromServer.revents != 0 && !closed[i]) {
        const ssize_t n = recv(pairs[i].Server, buffer, sizeof buffer, 0);
        closed[i] = n <= 0 || !SendAll(pairs[i].Client, std::string(buffer, static_cast<std::size_t>(n)));
      }
    }
    // Goes backwards, so an erase moves only pairs already dealt with and closed[i] still belongs
    // to pairs[i].
    for (std::size_t i = pairs.size(); i-- > 0;) {
      if (!closed[i]) continue;
      close(pairs[i].Client);
      close(pairs[i].Server);
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (const TPair& pair : pairs) {
    close(pair.Client);
    close(pair.Server);
  }
}

std::string FindChromium() {
  if (const char* chosen = std::getenv("TARVONEL_CHROMIUM"); chosen != nullptr && *chosen != '\0') {
    // A chosen path that cannot be executed gives an empty result; PATH is not searched in its
    // place.
    return access(chosen, X_OK) == 0 ? chosen : "";
  }
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      // An empty entry in PATH stands for the current directory.
      const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

testing_support::RunResult RunChromium(const std::string& chromium, const testing_support::ScratchDir& dir,
                                       const std::vector<std::string>& extra, const std::string& url) {
  static std::atomic<int> profiles{0};
  // The counter is shared by all calls in this process and atomic, so calls on several threads get
  // different profiles: chromium-profile-1, then chromium-profile-2.
  const std::string profile = dir.File("chromium-profile-" + std::to_string(++profiles));
  std::filesystem::create_directory(profile);
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + profile};
  // Its sandbox cannot run as root; any other user keeps it.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  testing_support::ChildSetup setup;
  // Keeps the browser's messages out of the output that the caller gets.
  setup.errorFile = dir.File("chromium-errors.txt");
  // The browser keeps the machine's clock: a clock faked by a preloaded library (as the
  // tests at chosen moments have it) breaks the browser's own timed waits, and the page
  // takes no time from the browser, only from the server.
  setup.removed = {"LD_PRELOAD"};
  return testing_support::RunProgram(chromium, args, dir.Path(), 120000, setup);
}

}  // namespace web_testing
