#pragma once
// For the tests of tavweb: the program started in a scratch directory on a port the kernel
// picks (read from its first line), raw HTTP requests to it, a relay that runs a step of
// the test before it passes a request on, and headless chromium.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace web_testing {

// tavweb with args (besides --listen 127.0.0.1:0) in dir; its output in web.txt there.
class TWebProcess {
 public:
  TWebProcess(const testing_support::ScratchDir& dir, const std::vector<std::string>& args,
              const testing_support::ChildSetup& setup = {});
  // The port it serves on; 0 when it said none within the time.
  int Port() const { return PortNumber; }
  testing_support::ChildProcess& Process() { return *Child; }
  std::string Output() const;

 private:
  const testing_support::ScratchDir& Dir;
  std::unique_ptr<testing_support::ChildProcess> Child;
  int PortNumber = 0;
};

// Sends the bytes to 127.0.0.1:port and returns all it answers until it closes the
// connection (or timeoutMs pass: then what came so far, and "<timeout>" at the end).
std::string Exchange(int port, const std::string& request, int timeoutMs = 20000);
// A GET with Connection: close; the answer's body only when its status is 200, else "".
std::string Get(int port, const std::string& path);
// The status code of an answer ("HTTP/1.1 404 ..." gives 404), 0 for none.
int StatusOf(const std::string& answer);

// Passes connections from its own port to 127.0.0.1:target both ways; the first time a
// client sends a request for `path`, before: runs first.
class TRelay {
 public:
  TRelay(int target, std::string path, std::function<void()> before);
  ~TRelay();
  int Port() const { return PortNumber; }

 private:
  void Serve();
  int Target;
  std::string Path;
  std::function<void()> Before;
  int Listener = -1;
  int PortNumber = 0;
  int WakePipe[2] = {-1, -1};
  std::thread Thread;
};

// chromium from TARVONEL_CHROMIUM, else found on PATH; empty when there is none.
std::string FindChromium();
// Runs it headless against url with the extra arguments, a new empty profile in dir;
// --no-sandbox only as root. Its standard output (the DOM with --dump-dom).
testing_support::RunResult RunChromium(const std::string& chromium, const testing_support::ScratchDir& dir,
                                       const std::vector<std::string>& extra, const std::string& url);

}  // namespace web_testing
