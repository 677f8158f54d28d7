// Under the journal each EXEC program writes to journal streams of its own, named after
// its event: standard output at priority info, standard error at warning. A fake journal
// (a listening socket where journald keeps its stdout socket, in a mount namespace of the
// daemon's own) stands in for journald and records each stream's header and lines.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_annotations.h"
#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::BinaryPath;
using testing_support::ChildProcess;
using testing_support::ChildSetup;

const std::string kSemaphoresStarted = "Hить обpаботки семафоpов запущена.";
const std::string kNightlyDone = "Гpуппа 2 - Событие NIGHTLY выполнено.";

// One connection the fake journal took: the header the client wrote, then its lines.
struct TStream {
  std::string Bytes;
  bool Ended = false;  // every writer has closed it
};

class TFakeJournal {
 public:
  explicit TFakeJournal(const std::string& path) {
    Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    Listening = Listener >= 0 && bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                listen(Listener, 16) == 0;
    if (Listening) Server = std::thread([this] { Serve(); });
  }
  ~TFakeJournal() {
    Finish();
    if (Listener >= 0) close(Listener);
  }
  TFakeJournal(const TFakeJournal&) = delete;
  TFakeJournal& operator=(const TFakeJournal&) = delete;

  bool Usable() const { return Listening; }
  std::vector<TStream> Streams() {
    TLock lock(Guard);
    return Got;
  }
  // Ends the server; a connection still waiting to be taken counts as a stream too.
  void Finish() {
    if (!Server.joinable()) return;
    Stopping = true;
    Server.join();
    TLock lock(Guard);
    for (int fd; (fd = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      close(fd);
      Got.push_back({});
    }
  }

 private:
  void Serve() {
    std::vector<int> open;         // the connections not yet ended
    std::vector<std::size_t> slot;  // each one's place in Got
    while (!Stopping) {
      std::vector<pollfd> watched{{Listener, POLLIN, 0}};
      for (int fd : open) watched.push_back({fd, POLLIN, 0});
      if (poll(watched.data(), watched.size(), 50) <= 0) continue;
      TLock lock(Guard);
      for (std::size_t i = open.size(); i-- > 0;) {
        if (watched[i + 1].revents == 0) continue;
        char buffer[4096];
        const ssize_t count = read(open[i], buffer, sizeof buffer);
        if (count > 0) {
          Got[slot[i]].Bytes.append(buffer, static_cast<std::size_t>(count));
          continue;
        }
        Got[slot[i]].Ended = true;
        close(open[i]);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        slot.erase(slot.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if ((watched[0].revents & POLLIN) != 0) {
        const int fd = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          open.push_back(fd);
          slot.push_back(Got.size());
          Got.push_back({});
        }
      }
    }
    for (int fd : open) close(fd);
  }

  int Listener = -1;
  bool Listening = false;
  std::atomic<bool> Stopping{false};
  TMutex Guard;
  std::vector<TStream> Got GUARDED_BY(Guard);
  std::thread Server;
};

std::string StreamOf(const std::string& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return "";
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Runs the rest of its arguments with the directory $1 bound where journald's sockets
// live: over /run/systemd, or over /run where there is no such folder.
const char* const kJournalMount =
    "fake=$1; shift\n"
    "if [ -d /run/systemd ]; then mount --bind \"$fake/systemd\" /run/systemd; else mount --bind \"$fake\" /run; fi"
    " || exit 77\n"
    "exec \"$@\"\n";

std::vector<std::string> InJournalNamespace(const std::string& fake, std::vector<std::string> command) {
  std::vector<std::string> args{"--mount", "--propagation", "private", "/bin/sh", "-c", kJournalMount, "sh", fake};
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

const char* const kEvents =
    "EVENT NIGHTLY \"nightly job\" GROUP 2 TYPE SEMAPHORE \\SEM32\\E2E\\NIGHTLY\n"
    "  EXEC sh job.sh\n"
    "END\n";
// The program prints to both streams (one line with a priority prefix) and counts the
// sockets it holds: only its standard output and error may be journal streams.
const char* const kJob =
    "echo to out\n"
    "echo '<3>urgent'\n"
    "echo to err >&2\n"
    "ls -l /proc/$$/fd | grep -c socket: > sockets.txt\n";

struct TJournalCase {
  const char* Name;
  bool Socket;         // the fake journal listens
  bool JournalStream;  // JOURNAL_STREAM names the daemon's output
};

struct TMode {
  const char* Name;
  std::vector<std::string> Options;
};

void PrintTo(const TJournalCase& c, std::ostream* out) { *out << c.Name; }
void PrintTo(const TMode& mode, std::ostream* out) { *out << mode.Name; }

class JournalStreams : public testing::TestWithParam<std::tuple<TJournalCase, TMode>> {};

TEST_P(JournalStreams, EachProgramWritesUnderItsEventsNameOnlyUnderTheJournal) {
  const auto& [c, mode] = GetParam();
  DaemonFixture daemon;
  const std::string fake = daemon.Dir.File("fake");
  std::filesystem::create_directories(fake + "/systemd/journal");
  TFakeJournal journal(fake + "/systemd/journal/stdout");
  ASSERT_TRUE(journal.Usable());
  if (!c.Socket) journal.Finish(), std::filesystem::remove(fake + "/systemd/journal/stdout");
  const auto probe = testing_support::RunProgram("/usr/bin/unshare", InJournalNamespace(fake, {"/bin/echo", "ok"}),
                                                 daemon.Dir.Path(), 20000);
  if (probe.output != "ok\n") GTEST_SKIP() << "no mount namespace of its own to hold a fake journal: " << probe.output;

  daemon.WriteEvents(kEvents);
  daemon.Dir.Write("job.sh", kJob);
  daemon.Dir.Write("out.txt", "");
  ChildSetup setup;
  if (c.JournalStream) setup.environment.emplace_back("JOURNAL_STREAM", StreamOf(daemon.Dir.File("out.txt")));
  std::vector<std::string> command{std::filesystem::absolute(BinaryPath("tarvonel")).string()};
  command.insert(command.end(), mode.Options.begin(), mode.Options.end());
  ChildProcess process("/usr/bin/unshare", InJournalNamespace(fake, command), daemon.Dir.Path(), daemon.Dir.File("out.txt"),
                       setup);
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoresStarted, 20000)) << daemon.Output();
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\NIGHTLY"}).exitCode, 0);
  ASSERT_TRUE(daemon.WaitForOutput(kNightlyDone, 20000)) << daemon.Output();

  const bool journaled = c.Socket && c.JournalStream;
  if (journaled) {
    // Each stream ends with the program: the daemon keeps no copy of it open.
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] {
          const auto streams = journal.Streams();
          return streams.size() == 2 && streams[0].Ended && streams[1].Ended;
        },
        20000));
  }
  ASSERT_TRUE(DaemonFixture::WaitUntilStoppable(20000));
  ASSERT_EQ(daemon.RunTool("exittav", {}).exitCode, 0);
  ASSERT_TRUE(process.WaitExit(20000));
  EXPECT_EQ(process.ExitCode(), 0);
  journal.Finish();

  const std::string output = daemon.Output();
  std::vector<std::string> got;
  for (const TStream& stream : journal.Streams()) got.push_back(stream.Bytes);
  std::sort(got.begin(), got.end());
  if (journaled) {
    // The header: identifier, unit, priority, level prefix, and no forwarding.
    EXPECT_EQ(got, (std::vector<std::string>{"NIGHTLY\n\n4\n1\n0\n0\n0\nto err\n",
                                             "NIGHTLY\n\n6\n1\n0\n0\n0\nto out\n<3>urgent\n"}));
    for (const char* line : {"to out\n", "urgent\n", "to err\n"}) {
      EXPECT_EQ(output.find(line), std::string::npos) << line << output;
    }
    EXPECT_EQ(daemon.Dir.Read("sockets.txt"), "2\n");
  } else {
    EXPECT_TRUE(got.empty()) << got.size();
    // Its lines as it wrote them: no priority added, none taken away.
    for (const char* line : {"to out\n", "<3>urgent\n", "to err\n"}) {
      EXPECT_NE(output.find(line), std::string::npos) << line << output;
    }
    EXPECT_EQ(daemon.Dir.Read("sockets.txt"), "0\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalStreams,
    testing::Combine(testing::Values(TJournalCase{"Journal", true, true}, TJournalCase{"NoJournalStream", true, false},
                                     TJournalCase{"NoJournalSocket", false, true}),
                     testing::Values(TMode{"Child", {}}, TMode{"Session", {"/externalsessions=1"}})),
    [](const testing::TestParamInfo<std::tuple<TJournalCase, TMode>>& info) {
      return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
    });

}  // namespace
