#pragma once
// Test helper: catches what the process writes to standard output (descriptor 1), or to
// another descriptor, in a temporary file while the object lives, so tests can read the
// exact bytes of log lines.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class TStdoutCapture {
 public:
  explicit TStdoutCapture(int descriptor = 1) : Descriptor(descriptor) {
    std::fflush(stdout);
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return;
    Sink = dup(fileno(file));
    std::fclose(file);
    Saved = dup(Descriptor);
    dup2(Sink, Descriptor);
  }
  ~TStdoutCapture() { Finish(); }
  TStdoutCapture(const TStdoutCapture&) = delete;
  TStdoutCapture& operator=(const TStdoutCapture&) = delete;

  // Puts standard output back and returns everything written meanwhile.
  std::string Finish() {
    if (Saved < 0) return Captured;
    std::fflush(stdout);
    dup2(Saved, Descriptor);
    close(Saved);
    Saved = -1;
    lseek(Sink, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(Sink, buffer, sizeof buffer)) > 0;) Captured.append(buffer, static_cast<std::size_t>(n));
    close(Sink);
    Sink = -1;
    return Captured;
  }

 private:
  int Descriptor;
  int Saved = -1;
  int Sink = -1;
  std::string Captured;
};
