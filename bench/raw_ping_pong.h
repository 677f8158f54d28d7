#pragma once
// The floor of every cross-process round trip on this machine: two processes, one shared
// anonymous mapping, one futex word each way, FUTEX_WAIT and FUTEX_WAKE without the
// private flag (the words are shared between processes, as a named semaphore's are).
// The partner process stays up between round trips, so that blocks of raw round trips
// can be interleaved with the blocks they are compared with.

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>

namespace bench {

class RawPingPong {
 public:
  RawPingPong() {
    void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    Words = new (page) Shared{};
    std::fflush(nullptr);
    Partner = fork();
    if (Partner == 0) Answer();
  }

  ~RawPingPong() {
    if (Words == nullptr) return;
    if (Partner > 0) {
      Words->stop.store(1);
      Words->ping.fetch_add(1);
      Wake(Words->ping);
      waitpid(Partner, nullptr, 0);
    }
    munmap(Words, sizeof(Shared));
  }

  RawPingPong(const RawPingPong&) = delete;
  RawPingPong& operator=(const RawPingPong&) = delete;

  bool Ready() const { return Words != nullptr && Partner > 0; }

  // One round trip: this side moves its word on and wakes the partner, the partner
  // answers on the other word. In microseconds.
  double RoundTrip() {
    const std::uint32_t sent = ++Sent;
    const auto start = std::chrono::steady_clock::now();
    Words->ping.store(sent);
    Wake(Words->ping);
    for (std::uint32_t seen; (seen = Words->pong.load()) != sent;) Sleep(Words->pong, seen);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  struct Shared {
    std::atomic<std::uint32_t> ping;
    std::atomic<std::uint32_t> pong;
    std::atomic<std::uint32_t> stop;
  };

  static void Sleep(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, expected, nullptr, nullptr, 0);
  }

  static void Wake(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
  }

  [[noreturn]] void Answer() {
    std::uint32_t answered = 0;
    for (;;) {
      const std::uint32_t ping = Words->ping.load();
      if (ping == answered) {
        Sleep(Words->ping, ping);
        continue;
      }
      if (Words->stop.load() != 0) _exit(0);
      answered = ping;
      Words->pong.store(ping);
      Wake(Words->pong);
    }
  }

  static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the words are shared between processes");
  Shared* Words = nullptr;
  pid_t Partner = -1;
  std::uint32_t Sent = 0;
};

}  // namespace bench
