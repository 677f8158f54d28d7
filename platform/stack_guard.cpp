// The calling thread's stack: how much of it is left, and a trip wire across it. The wire
// is a stretch of the stack made inaccessible; the first touch faults, and the SIGSEGV
// handler, on an alternate signal stack, takes the wire down, tells its owner and lets
// the faulting instruction run again. Any other fault goes on to the action that was in
// place before, so a real crash stays a crash.

#include <errno.h>
#include <link.h>
#include <setjmp.h>
#include <ucontext.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os2.h"
#include "platform/thread_stack.h"

namespace os2 {
namespace {

// Large enough that no frame of the interpreter steps over it without touching it.
constexpr std::size_t kWireSize = 64 * 1024;
// A wire laid again after a trip is smaller, so that a few fit into the reserve.
constexpr std::size_t kLaterWireSize = 16 * 1024;
// Never laid closer than this to the end of the stack: what is left below the last wire.
constexpr std::size_t kLastRoom = 64 * 1024;
// Below the last wire, the wires of the way out, each that much below the previous one,
// down to this much room.
constexpr std::size_t kExitWireGap = 4 * 1024;
constexpr std::size_t kExitWireSize = 8 * 1024;
constexpr std::size_t kExitRoom = 8 * 1024;
// What a caller keeps between its own frame and the wire when it arms.
constexpr std::size_t kCallerRoom = 64 * 1024;
constexpr std::size_t kAlternateStackSize = 64 * 1024;

std::uintptr_t PageSize() {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::uintptr_t Frame() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

bool IsMainThread() { return gettid() == getpid(); }

// The lowest address of the calling thread's stack that its code may use; 0 when unknown.
std::uintptr_t ComputeLowestUsable() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* address = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0 &&
                     pthread_attr_getguardsize(&attributes, &guard) == 0;
  pthread_attr_destroy(&attributes);
  if (!known) return 0;
  const std::uintptr_t high = reinterpret_cast<std::uintptr_t>(address) + size;
  if (!IsMainThread()) return reinterpret_cast<std::uintptr_t>(address) + guard;
  // glibc reports the main thread's stack as far down as RLIMIT_STACK lets it grow, or as
  // far as the mapping below it when that comes first (then the kernel keeps a gap to it,
  // which ExtendStackDownTo finds out). An unlimited stack is held to what any other
  // thread gets. The stack is mapped only as far as it has been used.
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) {
    size = std::min(size, internal::kMinimumThreadStack);
  }
  return high - size;
}

std::uintptr_t LowestUsable() {
  // pthread_getattr_np reads /proc/self/maps for the main thread: once per thread.
  thread_local const std::uintptr_t lowest = ComputeLowestUsable();
  return lowest;
}

// The calling thread's wire; read by the fault handler, which runs on the same thread.
// The flags are lock-free atomics, which a signal handler may use.
struct TripWire {
  std::uintptr_t Begin = 0;
  std::uintptr_t End = 0;
  std::uintptr_t Lowest = 0;      // the lowest usable address of the stack
  std::size_t Again = 0;          // 0: trips once; else how far below a trip it is laid again
  StackTripHandler OnTrip = nullptr;
  std::atomic<sigjmp_buf*> Out{nullptr};  // the way out below the last wire; null: none
  std::uintptr_t OutCodeBegin = 0;    // the code from which leaving by Out is allowed
  std::uintptr_t OutCodeEnd = 0;
  std::atomic<bool> Exiting{false};  // no further wire of the halts fits: the way out is next
  std::atomic<bool> Armed{false};
  std::atomic<bool> Tripped{false};
};
thread_local constinit TripWire Wire;

// An alternate signal stack of this thread's own, released when the thread ends.
struct AlternateStack {
  void* Memory = nullptr;
  ~AlternateStack() {
    if (Memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(Memory, kAlternateStackSize);
  }
};

// A thread that has one already (a sanitizer's) keeps it.
bool EnsureAlternateStack() {
  thread_local AlternateStack own;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0) return false;
  if ((current.ss_flags & SS_DISABLE) == 0) return true;
  void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t next{};
  next.ss_sp = memory;
  next.ss_size = kAlternateStackSize;
  if (sigaltstack(&next, nullptr) != 0) {
    munmap(memory, kAlternateStackSize);
    return false;
  }
  own.Memory = memory;
  return true;
}

struct sigaction PreviousAction {};  // written once, before the handler is installed

void PassOn(int signal, siginfo_t* info, void* context) {
  if ((PreviousAction.sa_flags & SA_SIGINFO) != 0 && PreviousAction.sa_sigaction != nullptr) {
    PreviousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (PreviousAction.sa_handler != SIG_DFL && PreviousAction.sa_handler != SIG_IGN) {
    PreviousAction.sa_handler(signal);
    return;
  }
  // The fault happens again on return, and the default action ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
}

bool Protect(std::uintptr_t begin, std::uintptr_t end, int protection) {
  return mprotect(reinterpret_cast<void*>(begin), end - begin, protection) == 0;
}

// After a trip: the next wire, Again bytes below the one that tripped, while it stays above
// the last room. The stack there is mapped already (the wire lies in what the thread has
// been given), and mprotect may be called from a signal handler.
bool Lay(std::uintptr_t tripped, std::size_t gap, std::size_t size, std::size_t room) {
  const std::uintptr_t page = PageSize();
  if (tripped < Wire.Lowest + gap + size + room) return false;
  const std::uintptr_t end = (tripped - gap) / page * page;
  const std::uintptr_t begin = end - size;
  if (begin < Wire.Lowest + room || !Protect(begin, end, PROT_NONE)) return false;
  Wire.Begin = begin;
  Wire.End = end;
  Wire.Armed = true;
  return true;
}

bool LayAgainBelow(std::uintptr_t tripped) { return Lay(tripped, Wire.Again, kLaterWireSize, kLastRoom); }

std::uintptr_t FaultingInstruction(void* context) {
  const auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->pc);
#else
  (void)machine;
  return 0;  // unknown here: never leave
#endif
}

// Below the last wire: leave by the way out, but only from the code it was given. Inside
// any other code (the C library's allocator, holding its arena's lock) the next page
// down is tried instead.
void LeaveOrLayLower(std::uintptr_t tripped, void* context) {
  const std::uintptr_t instruction = FaultingInstruction(context);
  if (instruction >= Wire.OutCodeBegin && instruction < Wire.OutCodeEnd) {
    sigjmp_buf* out = Wire.Out.exchange(nullptr);
    siglongjmp(*out, 1);
  }
  Lay(tripped, kExitWireGap, kExitWireSize, kExitRoom);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (Wire.Armed && info->si_code == SEGV_ACCERR && address >= Wire.Begin && address < Wire.End) {
    mprotect(reinterpret_cast<void*>(Wire.Begin), Wire.End - Wire.Begin, PROT_READ | PROT_WRITE);
    Wire.Armed = false;
    Wire.Tripped = true;
    const std::uintptr_t tripped = Wire.Begin;
    if (Wire.Again != 0 && !Wire.Exiting) Wire.Exiting = !LayAgainBelow(tripped);
    if (Wire.Exiting && Wire.Out != nullptr) {
      errno = savedErrno;
      LeaveOrLayLower(tripped, context);
      return;
    }
    if (Wire.OnTrip != nullptr) Wire.OnTrip();
  } else {
    PassOn(signal, info, context);
  }
  errno = savedErrno;
}

void InstallFaultHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &PreviousAction);
  });
}

// A system call that writes at the address makes the kernel extend the main thread's stack
// there, and fails (instead of faulting) where it may not grow: beyond RLIMIT_STACK, or
// too close to the mapping below.
bool ExtendStackDownTo(std::uintptr_t address) {
  return syscall(SYS_uname, reinterpret_cast<struct utsname*>(address)) == 0;
}

}  // namespace

std::size_t StackRoomLeft() {
  const std::uintptr_t lowest = LowestUsable();
  const std::uintptr_t frame = Frame();
  return lowest != 0 && frame > lowest ? frame - lowest : 0;
}

bool ArmStackTripWire(std::size_t reserve, StackTripHandler onTrip, std::size_t again) {
  DisarmStackTripWire();
  const std::uintptr_t lowest = LowestUsable();
  if (lowest == 0) return false;
  const std::uintptr_t page = PageSize();
  const std::uintptr_t begin = (lowest + reserve + page - 1) / page * page;
  const std::uintptr_t end = begin + kWireSize;
  if (Frame() < end + kCallerRoom) return false;
  InstallFaultHandler();
  if (!EnsureAlternateStack()) return false;

  Wire.Begin = begin;
  Wire.End = end;
  Wire.Lowest = lowest;
  Wire.Again = again;
  Wire.Exiting = false;
  Wire.OnTrip = onTrip;
  Wire.Tripped = false;
  Wire.Armed = true;
  // The main thread's stack is extended to its lowest usable address first, so that the
  // wire can be set there and the reserve below it is there once the wire has tripped.
  const bool armed = (!IsMainThread() || ExtendStackDownTo(lowest)) && Protect(begin, end, PROT_NONE);
  if (!armed) Wire.Armed = false;
  return armed;
}

bool SetStackTripWayOut(sigjmp_buf* out, const void* code) {
  Wire.Out = nullptr;
  if (out == nullptr) return true;
  const auto address = reinterpret_cast<std::uintptr_t>(code);
  struct Search {
    std::uintptr_t Address;
    std::uintptr_t Begin = 0, End = 0;
  } search{address};
  // The executable segment of the object that holds the code.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* raw) {
        auto* wanted = static_cast<Search*>(raw);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          if (wanted->Address >= begin && wanted->Address < begin + segment.p_memsz) {
            wanted->Begin = begin;
            wanted->End = begin + segment.p_memsz;
            return 1;
          }
        }
        return 0;
      },
      &search);
  if (search.Begin == 0) return false;
  Wire.OutCodeBegin = search.Begin;
  Wire.OutCodeEnd = search.End;
  Wire.Out = out;
  return true;
}

bool DisarmStackTripWire() {
  Wire.Out = nullptr;
  if (Wire.Armed) {
    Protect(Wire.Begin, Wire.End, PROT_READ | PROT_WRITE);
    Wire.Armed = false;
  }
  return Wire.Tripped.exchange(false);
}

}  // namespace os2
