// sem_helper: a small program that the semaphore tests start as another process. Its
// arguments are a script of steps, run in order; each step that calls the system prints
// "<step> <code>" on its own line, so the test can read what happened.
//
//   create-event NAME [posted]   create-mutex NAME [owned]   create-muxwait NAME EVENT...
//   open-event NAME   open-mutex NAME   post NAME   reset NAME   wait NAME MS
//   request NAME MS   release NAME   close NAME   muxwait NAME MS
//   print TEXT        sleep MS        hang (until killed)      fork-sleeper
//   until-unlinked    (waits, at most 20 s, until the namespace is no longer linked)
//   die-in-table      (ends the process while it holds the table lock)
//   The sleeper child prints "sleeper PID detached" once it has let go of the namespace.
//   ring INDEX COUNT ROUNDS     noise SECONDS SEED     (the stress run)

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os2.h"
#include "platform/sem_testing.h"

using namespace os2;

namespace {

enum class HandleKind { Event, Mutex, MuxWait };
struct Held {
  HandleKind kind;
  ULONG handle;
};
std::map<std::string, Held> gHandles;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Report(const std::string& step, APIRET rc) { Say(step + " " + std::to_string(rc)); }

ULONG Number(const std::string& text) { return static_cast<ULONG>(std::strtoul(text.c_str(), nullptr, 10)); }

// The token ring of the stress run: process INDEX waits for its event, resets it and
// posts the next one. A lost wake-up shows as a time-out.
int Ring(ULONG index, ULONG count, ULONG rounds) {
  std::vector<HEV> ring(count, 0);
  for (ULONG i = 0; i < count; ++i) {
    const std::string name = "\\SEM32\\STRESS\\RING\\" + std::to_string(i);
    if (const APIRET rc = DosOpenEventSem(name.c_str(), &ring[i]); rc != NO_ERROR) {
      Report("ring-open", rc);
      return 1;
    }
  }
  for (ULONG round = 0; round < rounds; ++round) {
    const APIRET rc = DosWaitEventSem(ring[index], 10000);
    if (rc != NO_ERROR) {
      Say("ring lost " + std::to_string(round) + " " + std::to_string(rc));
      return 1;
    }
    ULONG posts = 0;
    DosResetEventSem(ring[index], &posts);
    DosPostEventSem(ring[(index + 1) % count]);
  }
  Say("ring done");
  for (const HEV hev : ring) DosCloseEventSem(hev);
  return 0;
}

// Random operations from several threads on shared names that the test created; any code
// that the calls must never give is reported.
int Noise(ULONG seconds, ULONG seed) {
  std::atomic<int> bad{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (ULONG t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(seed * 31 + t);
      HEV events[4] = {};
      HMTX mutexes[2] = {};
      for (int i = 0; i < 4; ++i) {
        const std::string name = "\\SEM32\\STRESS\\NOISE\\E" + std::to_string(i);
        if (DosOpenEventSem(name.c_str(), &events[i]) != NO_ERROR) ++bad;
      }
      for (int i = 0; i < 2; ++i) {
        const std::string name = "\\SEM32\\STRESS\\NOISE\\M" + std::to_string(i);
        if (DosOpenMutexSem(name.c_str(), &mutexes[i]) != NO_ERROR) ++bad;
      }
      const SEMRECORD records[] = {{events[0], 0}, {events[1], 1}, {events[2], 2}, {events[3], 3}};
      HMUX mux = 0;
      DosCreateMuxWaitSem(nullptr, &mux, 4, records, DCMW_WAIT_ANY);
      auto expect = [&](APIRET rc, std::initializer_list<APIRET> allowed) {
        for (const APIRET a : allowed) {
          if (rc == a) return;
        }
        ++bad;
        Say("noise bad " + std::to_string(rc));
      };
      while (std::chrono::steady_clock::now() < until) {
        const int e = static_cast<int>(random() % 4);
        ULONG count = 0;
        switch (random() % 7) {
          case 0: expect(DosPostEventSem(events[e]), {NO_ERROR, ERROR_ALREADY_POSTED, ERROR_TOO_MANY_POSTS}); break;
          case 1: expect(DosResetEventSem(events[e], &count), {NO_ERROR, ERROR_ALREADY_RESET}); break;
          case 2: expect(DosWaitEventSem(events[e], random() % 3), {NO_ERROR, ERROR_TIMEOUT}); break;
          case 3: expect(DosWaitMuxWaitSem(mux, random() % 3, &count), {NO_ERROR, ERROR_TIMEOUT}); break;
          case 4: {
            const HMTX m = mutexes[random() % 2];
            const APIRET rc = DosRequestMutexSem(m, random() % 3);
            expect(rc, {NO_ERROR, ERROR_TIMEOUT, ERROR_SEM_OWNER_DIED});
            if (rc == NO_ERROR || rc == ERROR_SEM_OWNER_DIED) expect(DosReleaseMutexSem(m), {NO_ERROR});
            break;
          }
          case 5: {
            const std::string name = "\\SEM32\\STRESS\\PRIVATE\\" + std::to_string(getpid()) + "\\" + std::to_string(t);
            HEV own = 0;
            expect(DosCreateEventSem(name.c_str(), &own, 0, 0), {NO_ERROR});
            expect(DosCloseEventSem(own), {NO_ERROR});
            break;
          }
          default: {
            HEV again = 0;
            expect(DosOpenEventSem("\\SEM32\\STRESS\\NOISE\\E0", &again), {NO_ERROR});
            expect(DosCloseEventSem(again), {NO_ERROR});
          }
        }
      }
      DosCloseMuxWaitSem(mux);
      for (const HEV hev : events) DosCloseEventSem(hev);
      for (const HMTX hmtx : mutexes) DosCloseMutexSem(hmtx);
    });
  }
  for (auto& thread : threads) thread.join();
  Say(bad.load() == 0 ? "noise done" : "noise failed");
  return bad.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& step = args[i];
    if (step == "create-event" || step == "create-mutex") {
      const std::string name = arg(++i);
      const bool flag = arg(i + 1) == "posted" || arg(i + 1) == "owned";
      if (flag) ++i;
      ULONG handle = 0;
      const APIRET rc = step == "create-event" ? DosCreateEventSem(name.c_str(), &handle, 0, flag)
                                               : DosCreateMutexSem(name.c_str(), &handle, 0, flag);
      if (rc == NO_ERROR) gHandles[name] = {step == "create-event" ? HandleKind::Event : HandleKind::Mutex, handle};
      Report(step, rc);
    } else if (step == "create-muxwait") {
      const std::string name = arg(++i);
      std::vector<SEMRECORD> records;
      while (i + 1 < args.size() && gHandles.count(args[i + 1]) != 0) {
        records.push_back({gHandles[args[++i]].handle, static_cast<ULONG>(records.size())});
      }
      HMUX handle = 0;
      const APIRET rc = DosCreateMuxWaitSem(name.c_str(), &handle, static_cast<ULONG>(records.size()), records.data(), DCMW_WAIT_ANY);
      if (rc == NO_ERROR) gHandles[name] = {HandleKind::MuxWait, handle};
      Report(step, rc);
    } else if (step == "open-event" || step == "open-mutex") {
      const std::string name = arg(++i);
      ULONG handle = 0;
      const APIRET rc = step == "open-event" ? DosOpenEventSem(name.c_str(), &handle) : DosOpenMutexSem(name.c_str(), &handle);
      if (rc == NO_ERROR) gHandles[name] = {step == "open-event" ? HandleKind::Event : HandleKind::Mutex, handle};
      Report(step, rc);
    } else if (step == "post") {
      Report(step, DosPostEventSem(gHandles[arg(++i)].handle));
    } else if (step == "reset") {
      ULONG count = 0;
      Report(step, DosResetEventSem(gHandles[arg(++i)].handle, &count));
    } else if (step == "wait") {
      const ULONG handle = gHandles[arg(++i)].handle;
      Report(step, DosWaitEventSem(handle, Number(arg(++i))));
    } else if (step == "request") {
      const ULONG handle = gHandles[arg(++i)].handle;
      Report(step, DosRequestMutexSem(handle, Number(arg(++i))));
    } else if (step == "release") {
      Report(step, DosReleaseMutexSem(gHandles[arg(++i)].handle));
    } else if (step == "muxwait") {
      const ULONG handle = gHandles[arg(++i)].handle;
      ULONG user = 0;
      const APIRET rc = DosWaitMuxWaitSem(handle, Number(arg(++i)), &user);
      Say("muxwait " + std::to_string(rc) + " " + std::to_string(user));
    } else if (step == "close") {
      const Held held = gHandles[arg(++i)];
      APIRET rc = ERROR_INVALID_HANDLE;
      if (held.kind == HandleKind::Event) rc = DosCloseEventSem(held.handle);
      if (held.kind == HandleKind::Mutex) rc = DosCloseMutexSem(held.handle);
      if (held.kind == HandleKind::MuxWait) rc = DosCloseMuxWaitSem(held.handle);
      Report(step, rc);
    } else if (step == "print") {
      Say(arg(++i));
    } else if (step == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(Number(arg(++i))));
    } else if (step == "hang") {
      for (;;) pause();
    } else if (step == "until-unlinked") {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      APIRET rc = NO_ERROR;
      while ((rc = CheckNamespaceLinked(nullptr, 0)) == NO_ERROR && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      Report("unlinked", rc);
    } else if (step == "die-in-table") {
      os2::sem_testing::DieHoldingTheTableLock();
    } else if (step == "fork-sleeper") {
      const pid_t child = fork();
      if (child == 0) {
        // fork returns in the child only once the child has let go of the parent's namespace.
        Say("sleeper " + std::to_string(getpid()) + " detached");
        sleep(30);
        _exit(0);
      }
    } else if (step == "ring") {
      const ULONG index = Number(arg(++i));
      const ULONG count = Number(arg(++i));
      if (Ring(index, count, Number(arg(++i))) != 0) return 1;
    } else if (step == "noise") {
      const ULONG seconds = Number(arg(++i));
      if (Noise(seconds, Number(arg(++i))) != 0) return 1;
    } else {
      Say("unknown step " + step);
      return 2;
    }
  }
  return 0;
}
