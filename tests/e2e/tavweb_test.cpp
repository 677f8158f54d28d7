// tavweb against a real daemon: the page in headless chromium (event rows, timeline marks
// at their minutes, a failed run, the log in UTF-8, a run that only the script's refresh
// can show), screenshots kept in the build tree; bad requests of every kind; a Unix
// socket of mode 0600; the end by SIGTERM; and a low descriptor limit.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/daemon_fixture.h"
#include "tests/e2e/web_client.h"

namespace {

using testing_support::ChildSetup;
using web_testing::Exchange;
using web_testing::Get;
using web_testing::StatusOf;
using web_testing::TWebProcess;

const std::string kSemaphoreWatcherStarted = "Hить обpаботки семафоpов запущена.";

// "YYYY-MM-DDTHH:MM" and "HH:MM" of a local time.
std::string LocalText(time_t moment, const char* format) {
  tm local{};
  localtime_r(&moment, &local);
  char text[32];
  strftime(text, sizeof text, format, &local);
  return text;
}

// The wall clock the daemon reads, in whole seconds.
time_t Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

time_t MomentOfLocal(const std::string& text) {
  tm local{};
  strptime(text.c_str(), "%Y-%m-%dT%H:%M", &local);
  local.tm_isdst = -1;
  return mktime(&local);
}

// Whether the clock shows the local minute "YYYY-MM-DDTHH:MM" twice (the hour that comes
// again when summer time ends): such a text names no one moment.
bool ShownTwice(const std::string& text) {
  time_t moments[2] = {};
  for (int summer = 0; summer < 2; ++summer) {
    tm local{};
    strptime(text.c_str(), "%Y-%m-%dT%H:%M", &local);
    local.tm_isdst = summer;
    moments[summer] = mktime(&local);
    if (LocalText(moments[summer], "%Y-%m-%dT%H:%M") != text) return false;
  }
  return moments[0] != moments[1];
}

std::string Attribute(const std::string& element, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(element, match, std::regex(" " + name + "=\"([^\"]*)\""))) return "";
  return match[1];
}

// The first opening tag in html that holds every part; empty when none.
std::string Element(const std::string& html, const std::vector<std::string>& parts) {
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const std::string tag = html.substr(at, html.find('>', at) - at + 1);
    bool all = true;
    for (const std::string& part : parts) all = all && tag.find(part) != std::string::npos;
    if (all) return tag;
  }
  return "";
}

std::string Section(const std::string& html, const std::string& id) {
  const std::size_t start = html.find("<section id=\"" + id + "\">");
  if (start == std::string::npos) return "";
  return html.substr(start, html.find("</section>", start) - start);
}

std::string ArtifactsDir() {
  const char* bin = std::getenv("TARVONEL_BIN_DIR");
  const std::string dir = std::string(bin != nullptr ? bin : ".") + "/../artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

ChildSetup WithHistory(const DaemonFixture& daemon) {
  ChildSetup setup;
  setup.environment = {{"TARVONEL_HISTORY", daemon.Dir.File("history.db")}};
  return setup;
}

TEST(Tavweb, ThePageInABrowserShowsTheDaemonItsRunsAndItsSchedule) {
  const std::string chromium = web_testing::FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH (Debian package chromium) and no TARVONEL_CHROMIUM";
  DaemonFixture daemon;
  // A daily event five minutes from now: its next run is today's or, near midnight, tomorrow's.
  // Of a minute that the clock shows twice the daemon takes the first, which has passed:
  // then an hour later.
  time_t soon = Now() + 5 * 60;
  while (ShownTwice(LocalText(soon, "%Y-%m-%dT%H:%M"))) soon += 3600;
  daemon.WriteEvents("EVENT SOON \"<b>soon</b> & later\" TYPE TIME " + LocalText(soon, "%H:%M") +
                     "\n  EXEC exit 0\nEND\n"
                     "EVENT FAIL GROUP 2 TYPE SEMAPHORE \\SEM32\\E2E\\FAIL\n  EXEC exit 3\nEND\n"
                     "EVENT GOOD GROUP 3 TYPE SEMAPHORE \\SEM32\\E2E\\GOOD\n  EXEC echo \"<script>alert(1)</script>\"\nEND\n"
                     "EVENT LATER GROUP 4 TYPE SEMAPHORE \\SEM32\\E2E\\LATER\n  EXEC exit 0\nEND\n");
  auto& process = daemon.Start({"/saveevents=events.las", "/log=tarvonel.log"}, "out.txt", WithHistory(daemon));
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted, 20000)) << daemon.Output();
  TWebProcess web(daemon.Dir, {"--last-run", "events.las", "--history", "history.db", "--log", "tarvonel.log"});
  ASSERT_NE(web.Port(), 0) << web.Output();
  const int port = web.Port();
  const auto runsOf = [port](const std::string& event) {
    const std::string json = Get(port, "/status.json");
    return json.find("{\"event\":\"" + event + "\"") != std::string::npos;
  };
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\FAIL"}).exitCode, 0);
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\GOOD"}).exitCode, 0);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return runsOf("FAIL") && runsOf("GOOD"); }, 30000));

  // The page is served before LATER runs; its script's first fetch of /status.json only
  // once LATER's run is in the history: only the refresh can show it.
  web_testing::TRelay relay(port, "/status.json", [&] {
    daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\LATER"});
    testing_support::WaitUntil([&] { return runsOf("LATER"); }, 30000);
  });
  const auto result = web_testing::RunChromium(chromium, daemon.Dir, {"--virtual-time-budget=15000", "--dump-dom"},
                                               "http://127.0.0.1:" + std::to_string(relay.Port()) + "/");
  ASSERT_EQ(result.exitCode, 0) << daemon.Dir.Read("chromium-errors.txt");
  const std::string dom = result.output;
  ASSERT_NE(dom.find("<section id=\"events\">"), std::string::npos) << dom;

  // Every event has its row; the failed one is marked as failed, here and in the history.
  for (const char* event : {"SOON", "GOOD", "LATER"}) {
    EXPECT_NE(Element(dom, {"<tr class=\"event\"", "data-event=\"" + std::string(event) + "\""}), "") << event;
  }
  EXPECT_NE(Element(dom, {"<tr class=\"event failed\"", "data-event=\"FAIL\""}), "") << Section(dom, "events");
  EXPECT_NE(Element(dom, {"<tr class=\"run failed\"", "data-event=\"FAIL\"", "data-outcome=\"failed\""}), "");
  EXPECT_NE(Element(dom, {"<tr class=\"run\"", "data-event=\"GOOD\"", "data-outcome=\"ok\""}), "");
  // The refresh ran, and brought the run that came after the page.
  EXPECT_NE(Element(dom, {"<tr class=\"run\"", "data-event=\"LATER\"", "data-outcome=\"ok\""}), "")
      << Section(dom, "history");
  EXPECT_NE(Attribute(Element(dom, {"<body"}), "data-refreshes"), "0");

  // The time event's mark in the next 24 hours: at its local minute, as many minutes after
  // the picture's start as the clock says.
  const std::string day = dom.substr(dom.find("<div id=\"timeline-day\">"));
  const std::string from = Attribute(Element(day, {"<div class=\"timeline\""}), "data-from");
  const std::string mark = Element(day, {"<line class=\"mark on_time\"", "data-event=\"SOON\""});
  ASSERT_NE(mark, "") << day.substr(0, 4000);
  EXPECT_EQ(Attribute(mark, "data-at"), LocalText(soon, "%Y-%m-%dT%H:%M"));
  if (!ShownTwice(from)) {
    EXPECT_EQ(MomentOfLocal(from) + 60 * std::atoi(Attribute(mark, "data-minute").c_str()),
              MomentOfLocal(Attribute(mark, "data-at")));
  }
  EXPECT_EQ(Attribute(mark, "x1"), Attribute(mark, "data-minute"));
  EXPECT_NE(Element(day, {"<rect class=\"window\"", "x=\"" + Attribute(mark, "data-minute") + "\"", "width=\"180\""}), "");

  // What the events file holds is text, never markup; the log is read from code page 866.
  EXPECT_NE(dom.find("&lt;b&gt;soon&lt;/b&gt; &amp; later"), std::string::npos);
  EXPECT_NE(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(dom.find("<b>soon"), std::string::npos);
  EXPECT_NE(Section(dom, "log").find(kSemaphoreWatcherStarted), std::string::npos) << Section(dom, "log");
  EXPECT_NE(Section(dom, "daemon").find("running</span>, process " + std::to_string(process.Pid()) + "</dd>"),
            std::string::npos)
      << Section(dom, "daemon");

  // Screenshots for the artifacts: a desktop's width and a phone's.
  for (const auto& [name, size] : {std::pair{"tavweb-page.png", "1280,1700"}, std::pair{"tavweb-phone.png", "390,2400"}}) {
    const std::string path = ArtifactsDir() + "/" + name;
    std::filesystem::remove(path);
    const auto shot = web_testing::RunChromium(
        chromium, daemon.Dir, {"--virtual-time-budget=3000", "--hide-scrollbars", "--window-size=" + std::string(size), "--screenshot=" + path},
        "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(shot.exitCode, 0) << daemon.Dir.Read("chromium-errors.txt");
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    std::cout << "screenshot: " << std::filesystem::canonical(path).string() << std::endl;
  }
  web.Process().Signal(SIGTERM);
  ASSERT_TRUE(web.Process().WaitExit(20000));
  EXPECT_EQ(web.Process().ExitCode(), 0);
  ASSERT_TRUE(daemon.Stop(20000));
}

// A request line or headers beyond the memory of a connection, paths that name nothing
// (climbing, a zero byte, unknown), other methods, and garbage: each a clear status or a
// closed connection, and the page is served all along.
TEST(Tavweb, BadRequestsGetAClearStatusAndThePageStaysReachable) {
  testing_support::ScratchDir dir;
  dir.Write("events.tav", "EVENT X TYPE EVERY 01:00\n  EXEC exit 0\nEND\n");
  TWebProcess web(dir, {"--last-run", "events.las"});
  ASSERT_NE(web.Port(), 0) << web.Output();
  const int port = web.Port();
  const auto request = [](const std::string& line, const std::string& headers = "") {
    return line + "\r\nHost: localhost\r\nConnection: close\r\n" + headers + "\r\n";
  };
  struct Case {
    std::string Request;
    int Status;
  };
  const std::vector<Case> cases = {
      {request("GET /" + std::string(100000, 'a') + " HTTP/1.1"), 414},
      {request("GET /?event=" + std::string(30000, 'b') + " HTTP/1.1"), 414},
      {request("GET / HTTP/1.1", "X-Long: " + std::string(30000, 'c') + "\r\n"), 431},
      {request("GET /../etc/passwd HTTP/1.1"), 404},
      {request("GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1"), 404},
      {request("GET /style.css/../refresh.js HTTP/1.1"), 404},
      {request("GET /status.json%00 HTTP/1.1"), 404},
      {request("GET /a%00b HTTP/1.1"), 404},
      {request("GET /nothing HTTP/1.1"), 404},
      {request("GET //status.json HTTP/1.1"), 404},
      {request("POST / HTTP/1.1", "Content-Length: 5\r\n") + "hello", 405},
      {request("DELETE /status.json HTTP/1.1"), 405},
      {request("PUT /metrics HTTP/1.1", "Content-Length: 0\r\n"), 405},
      {request("GET /metrics HTTP/1.1"), 404},  // no metrics file given
      {request("HEAD / HTTP/1.1"), 200},
      {request("GET /style.css HTTP/1.1"), 200},
      {request("GET /refresh.js HTTP/1.1"), 200},
      {request("GET /?event=%3Cscript%3E HTTP/1.1"), 200},
  };
  for (const Case& c : cases) {
    const std::string answer = Exchange(port, c.Request);
    EXPECT_EQ(StatusOf(answer), c.Status) << c.Request.substr(0, 80) << "\n" << answer.substr(0, 200);
    EXPECT_EQ(answer.find("<timeout>"), std::string::npos) << c.Request.substr(0, 80);
  }
  EXPECT_NE(Exchange(port, request("DELETE / HTTP/1.1")).find("\r\nAllow: GET, HEAD\r\n"), std::string::npos);
  const std::string head = Exchange(port, request("HEAD /status.json HTTP/1.1"));
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "");
  // Garbage is answered with an error or the connection is closed: never a hang.
  for (const std::string& garbage : {std::string("garbage\r\n\r\n"), std::string("\x16\x03\x01\x02\x00\x01", 6),
                                    std::string("GET / HTTP/9.9\r\n\r\n")}) {
    const std::string answer = Exchange(port, garbage);
    EXPECT_EQ(answer.find("<timeout>"), std::string::npos);
    EXPECT_TRUE(answer.empty() || StatusOf(answer) >= 400) << answer.substr(0, 100);
  }
  EXPECT_NE(Get(port, "/status.json").find("\"file\":\"events.tav\""), std::string::npos);
}

// A client that sends its request a byte a second holds up nobody, and once it falls
// silent the connection's idle timeout drops it.
TEST(Tavweb, ASlowClientHoldsUpNobodyAndASilentOneIsDropped) {
  testing_support::ScratchDir dir;
  dir.Write("events.tav", "EVENT X TYPE EVERY 01:00\n  EXEC exit 0\nEND\n");
  TWebProcess web(dir, {"--last-run", "events.las"});
  ASSERT_NE(web.Port(), 0) << web.Output();
  const int port = web.Port();
  std::atomic<bool> closed{false};
  std::atomic<int> sent{0};
  std::thread slow([&] {
    const std::string partial = "GET /status.json HTTP/1.1\r\nHost: loc";
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    for (const char c : partial.substr(0, 6)) {
      if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
      ++sent;
      sleep(1);
    }
    // Silent from here on: the server ends the connection.
    char byte = 0;
    timeval limit{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    closed = recv(fd, &byte, 1, 0) <= 0 && errno != EAGAIN;
    close(fd);
  });
  // Served while the slow one trickles.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return sent >= 2; }, 20000));
  EXPECT_NE(Get(port, "/status.json").find("\"file\""), std::string::npos);
  EXPECT_NE(Get(port, "/"), "");
  slow.join();
  EXPECT_TRUE(closed);
  EXPECT_NE(Get(port, "/status.json").find("\"file\""), std::string::npos);
}

// Several hundred connections at once, under a limit of 64 descriptors: each is served or
// closed, none hangs, and the page is served afterwards.
TEST(Tavweb, HundredsOfConnectionsAreServedOrClosedUnderFewDescriptors) {
  testing_support::ScratchDir dir;
  dir.Write("events.tav", "EVENT X TYPE EVERY 01:00\n  EXEC exit 0\nEND\n");
  ChildSetup setup;
  setup.openFiles = 64;
  TWebProcess web(dir, {"--last-run", "events.las"}, setup);
  ASSERT_NE(web.Port(), 0) << web.Output();
  const int port = web.Port();
  constexpr int kConnections = 300;
  const std::string request = "GET /status.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  // Each sends its request at once: a connection that stays silent holds its place until
  // the idle timeout drops it.
  std::vector<int> sockets;
  for (int i = 0; i < kConnections; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    sockets.push_back(fd);
  }
  int served = 0;
  int refused = 0;
  for (const int fd : sockets) {
    timeval limit{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    const bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    EXPECT_FALSE(timedOut) << "a connection hung";
    if (StatusOf(answer) == 200) ++served;
    else if (answer.empty()) ++refused;
    else ADD_FAILURE() << answer.substr(0, 200);
    close(fd);
  }
  EXPECT_EQ(served + refused, kConnections);
  EXPECT_GT(served, 0);
  EXPECT_NE(Get(port, "/status.json").find("\"file\""), std::string::npos);
  EXPECT_TRUE(web.Process().Running());
}

// On a Unix socket only its owner may connect; SIGTERM ends the program with 0 and takes
// the socket away.
TEST(Tavweb, AUnixSocketOfMode0600AndACleanEndBySigterm) {
  testing_support::ScratchDir dir;
  dir.Write("events.tav", "EVENT X TYPE EVERY 01:00\n  EXEC exit 0\nEND\n");
  const std::string path = dir.File("web.sock");
  testing_support::ChildProcess web(testing_support::BinaryPath("tavweb"), {"--listen", "unix:" + path, "--last-run", "events.las"},
                                    dir.Path(), dir.File("web.txt"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return dir.Read("web.txt").find("serving") != std::string::npos; }, 20000))
      << dir.Read("web.txt");
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /status.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 200);
  web.Signal(SIGTERM);
  ASSERT_TRUE(web.WaitExit(20000));
  EXPECT_EQ(web.ExitCode(), 0);
  EXPECT_NE(lstat(path.c_str(), &info), 0);
}

TEST(Tavweb, ABadCommandLineOrAnAddressInUseIsRefused) {
  testing_support::ScratchDir dir;
  const auto bad = testing_support::RunProgram(testing_support::BinaryPath("tavweb"), {"--listen", "example.org:80"}, dir.Path());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.output.find("not a numeric address"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("usage: tavweb"), std::string::npos);
  dir.Write("events.tav", "");
  TWebProcess first(dir, {});
  ASSERT_NE(first.Port(), 0);
  const auto second = testing_support::RunProgram(testing_support::BinaryPath("tavweb"),
                                                  {"--listen", "127.0.0.1:" + std::to_string(first.Port())}, dir.Path());
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.output.find("cannot listen on 127.0.0.1:" + std::to_string(first.Port())), std::string::npos)
      << second.output;
}

}  // namespace
