#pragma once
// The OS/2 services that Tarvonel calls, provided on Linux. This header is the contract:
// each call says what it guarantees, and the rest of the code relies on nothing else.
// Only platform/ makes Linux system calls; everything above it calls these functions.
//
// Everything lives in namespace os2 because Regina's rexxsaa.h defines ULONG, APIRET and
// friends at global scope, and both must compile in one file.
//
// General rules for every call:
// - The result is an OS/2 return code (APIRET): 0 is success, the other values are the
//   ERROR_* constants below. Linux errors are mapped in one table (FromErrno).
// - EINTR never reaches a caller: calls retry or recompute their remaining time-out.
// - Every call may be made from any thread, unless its comment says otherwise.
// - Time-outs are milliseconds: SEM_IMMEDIATE_RETURN (0) returns at once,
//   SEM_INDEFINITE_WAIT (0xFFFFFFFF) waits without limit.
// - A call that can fail returns its APIRET and hands its results back through
//   out-parameters, as the OS/2 services do; a call that only answers a question
//   (PathExists, StandardOutputIsJournal) returns bool, and one that cannot fail returns
//   nothing. No call throws, and none ends the process but EndProcess.
//
// How the layers above say an error (each keeps to one way, and passes on nothing else):
// - os/: each operation of a wrapper returns the APIRET of its one platform call and keeps
//   it in the object's Status as well; a caller that shares the object between threads
//   uses the returned code, and Status gives the code of a call that returns a value
//   (Query).
// - base/: a parser returns bool and its value through an out-parameter; a refused
//   setting is said on standard error and returns false, for main to end with.
// - log/: never fails its caller; a line that cannot be written is dropped.
// - rexx/: toward the interpreter, its own return codes; a lookup that may find nothing
//   returns std::optional.
// - exec/: a command never fails its block: what goes wrong is a log line from the
//   catalogue and the block goes on. A program's result is in DosExitCode; the start of
//   one (a child, a session) returns an APIRET, which EXEC turns into that log line.
// - events/: a check never fails its watcher: what goes wrong is a log line and the event
//   is not due; the last-run store's failures are silent (a missing record reads as -1).
// - config/: reading the events file gives a result: the events, or the error with its
//   text and line.
// - sched/, core/: a watcher logs a failing call and goes on; only core/ ends the daemon,
//   at start-up, with its reason and an exit code.
// - tools: an exit status and a line on standard error; inside, a step that can fail
//   returns std::optional (or bool) and its reason through a std::string* error.
// No exception crosses a layer; a failed allocation ends the process.

#include <setjmp.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace os2 {

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL32 = std::uint32_t;
using APIRET = std::uint32_t;

using HEV = ULONG;     // event semaphore handle
using HMTX = ULONG;    // mutex semaphore handle
using HMUX = ULONG;    // muxwait semaphore handle
using HSEM = ULONG;    // any semaphore handle (muxwait member)
using HQUEUE = ULONG;  // queue handle
using HFILE = ULONG;   // file handle
using HDIR = ULONG;    // directory search handle
using TID = ULONG;     // thread ordinal within the process (main thread 1)
using PID = ULONG;     // process id

// Return codes.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;
inline constexpr APIRET ERROR_WRITE_FAULT = 29;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_NOT_SUPPORTED = 50;
inline constexpr APIRET ERROR_FILE_EXISTS = 80;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_TOO_MANY_SEMAPHORES = 100;
inline constexpr APIRET ERROR_SEM_OWNER_DIED = 105;
inline constexpr APIRET ERROR_BROKEN_PIPE = 109;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_INVALID_NAME = 123;
inline constexpr APIRET ERROR_SEM_NOT_FOUND = 187;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_PIPE_BUSY = 231;
inline constexpr APIRET ERROR_DUPLICATE_HANDLE = 284;
inline constexpr APIRET ERROR_DUPLICATE_NAME = 285;
inline constexpr APIRET ERROR_EMPTY_MUXWAIT = 286;
inline constexpr APIRET ERROR_MUTEX_OWNED = 287;
inline constexpr APIRET ERROR_NOT_OWNER = 288;
inline constexpr APIRET ERROR_PARAM_TOO_SMALL = 289;
inline constexpr APIRET ERROR_TOO_MANY_HANDLES = 290;
inline constexpr APIRET ERROR_TOO_MANY_OPENS = 291;
inline constexpr APIRET ERROR_WRONG_TYPE = 292;
inline constexpr APIRET ERROR_ALREADY_POSTED = 299;
inline constexpr APIRET ERROR_ALREADY_RESET = 300;
inline constexpr APIRET ERROR_SEM_BUSY = 301;
inline constexpr APIRET ERROR_INVALID_THREADID = 309;
inline constexpr APIRET ERROR_QUE_DUPLICATE = 332;
inline constexpr APIRET ERROR_QUE_NO_MEMORY = 334;
inline constexpr APIRET ERROR_QUE_INVALID_NAME = 335;
inline constexpr APIRET ERROR_QUE_INVALID_PRIORITY = 336;
inline constexpr APIRET ERROR_QUE_INVALID_HANDLE = 337;
inline constexpr APIRET ERROR_QUE_EMPTY = 342;
inline constexpr APIRET ERROR_QUE_NAME_NOT_EXIST = 343;
inline constexpr APIRET ERROR_SMG_START_IN_BACKGROUND = 457;
inline constexpr APIRET ERROR_TIMEOUT = 640;

// The one table that turns an errno value into the nearest OS/2 code.
APIRET FromErrno(int error);
// The name of a code's constant ("ERROR_FILE_NOT_FOUND") and what it means in a few words
// ("file not found"), for messages; null for a code this header does not name.
const char* ErrorName(APIRET code);
const char* ErrorMeaning(APIRET code);

// ---------------------------------------------------------------------------------------
// Named objects.
//
// Semaphore names begin with "\SEM32\" in any case; otherwise, or when the name holds a
// control character or one of <>:"|?*, is nothing but that prefix, or is longer than 255
// bytes, the call fails with ERROR_INVALID_NAME. Names are compared without regard to the
// case of ASCII letters. A null or empty name makes an unnamed object, reachable only
// through its handle.
//
// Named objects belong to one namespace per user: every process of that user reaches the
// same object by name; no other user can open, post or stop anything in it. The
// environment variable TARVONEL_NAMESPACE (letters, digits, '-', '_', at most 64 of them;
// read once, at the first call) selects a separate namespace; an invalid value fails
// every create and open with ERROR_INVALID_NAME (CheckNamespaceVariable says why).
//
// An object lives until its last handle in any process is closed. A process that ends in
// any way, kill -9 included, loses all its handles: nothing it leaves behind can block a
// later create of the same name. A stale or closed handle, or 0, gives
// ERROR_INVALID_HANDLE, never a crash or another object.
//
// Waits block in the kernel and wake at once on a post from any thread of any process.
//
// Memory order: a post happens-before every wait that it ends, in this process or any
// other of the namespace (DosWaitEventSem, and DosWaitMuxWaitSem through a member), and a
// reset happens-before the waits that see the event reset: whatever the posting thread
// wrote before DosPostEventSem is visible to the waiter once its wait returns NO_ERROR,
// with no lock of the caller's own. A wait that ends on a post and a reset that both came
// while it slept sees what was written before the post. Mutex semaphores order as
// mutexes do: a release happens-before the request that next gets the mutex.
// ---------------------------------------------------------------------------------------

// When the namespace itself cannot be used, creates and opens fail (with one line on
// standard error that says why): ERROR_ACCESS_DENIED when its directory or files are not
// safely this user's own (another owner, looser permissions, a symbolic link),
// ERROR_NOT_SUPPORTED when live processes of another build use a table of another layout.
// A namespace removed under a process that is attached to it (rm -rf of its directory, a
// login manager's RemoveIPC at logout) goes on working for that process alone; see
// CheckNamespaceLinked.
inline constexpr APIRET ERROR_TOO_MANY_SEM_REQUESTS = 103;
inline constexpr APIRET ERROR_TOO_MANY_POSTS = 298;

inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;
inline constexpr ULONG DC_SEM_SHARED = 1;
inline constexpr ULONG DCMW_WAIT_ANY = 2;
inline constexpr ULONG DCMW_WAIT_ALL = 4;
// A Linux extra of DosCreateMuxWaitSem: the muxwait's waits never use the kernel's vectored
// futex wait (futex_waitv, Linux 5.16 on) and sleep as they do on a kernel without it,
// in every process. What a wait reports and how soon it wakes stay the same.
inline constexpr ULONG DCMW_NO_FUTEX_WAITV = 0x10000;

// Event semaphores. Posted until reset; every wait on a posted semaphore returns at once.
// Create: ERROR_DUPLICATE_NAME when the name exists (*phev stays 0). state != 0 creates it posted.
APIRET DosCreateEventSem(const char* name, HEV* phev, ULONG attr, BOOL32 state);
// Open: by *phev when it is not 0 (a new handle to the same object), else by name;
// ERROR_SEM_NOT_FOUND when no object of that name exists, ERROR_WRONG_TYPE when it is no event.
APIRET DosOpenEventSem(const char* name, HEV* phev);
APIRET DosCloseEventSem(HEV hev);
// Post: ERROR_ALREADY_POSTED when it was posted already (the post count still grows),
// ERROR_TOO_MANY_POSTS when the count is at 65,535 already.
APIRET DosPostEventSem(HEV hev);
// Reset: the post count since the last reset goes to *count; ERROR_ALREADY_RESET when it was reset.
APIRET DosResetEventSem(HEV hev, ULONG* count);
// Wait: NO_ERROR once posted, ERROR_TIMEOUT when the time ran out.
APIRET DosWaitEventSem(HEV hev, ULONG timeout);
APIRET DosQueryEventSem(HEV hev, ULONG* count);

// Mutex semaphores: owned by one thread at a time; the owner may request again (the
// request count grows) and must release as often. A request with time-out 0 by another
// thread fails at once with ERROR_TIMEOUT; a release by a thread that does not own it
// fails with ERROR_NOT_OWNER. When the owning thread or process ends, the next requester
// gets the mutex with ERROR_SEM_OWNER_DIED (it then owns it, request count 1).
// state != 0 creates the mutex owned by the calling thread. More than 65,535 requests by
// the owner give ERROR_TOO_MANY_SEM_REQUESTS. Closing a handle releases the mutex when the
// calling thread owns it.
APIRET DosCreateMutexSem(const char* name, HMTX* phmtx, ULONG attr, BOOL32 state);
APIRET DosOpenMutexSem(const char* name, HMTX* phmtx);
APIRET DosCloseMutexSem(HMTX hmtx);
APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeout);
APIRET DosReleaseMutexSem(HMTX hmtx);
// Query: owner process id and thread ordinal (0, 0 when not owned) and the request count;
// ERROR_SEM_OWNER_DIED (the values still filled) when the owning process has ended.
APIRET DosQueryMutexSem(HMTX hmtx, PID* ppid, TID* ptid, ULONG* count);

// Muxwait semaphores: a wait on a list of event semaphores, or of mutex semaphores (all
// members of one kind, else ERROR_WRONG_TYPE), given by this process's handles. Any
// number of members up to at least 65,535. With DCMW_WAIT_ANY the wait ends as soon as
// any member is posted (a member already posted ends it at once) and gives that member's
// user value; it never resets the member. Which member is reported when several are
// posted is not fixed. (DCMW_WAIT_ALL waits for every member; a mutex member is taken.)
struct SEMRECORD {
  HSEM hsemCur;
  ULONG ulUser;
};
APIRET DosCreateMuxWaitSem(const char* name, HMUX* phmux, ULONG count, const SEMRECORD* records, ULONG attr);
APIRET DosOpenMuxWaitSem(const char* name, HMUX* phmux);
APIRET DosCloseMuxWaitSem(HMUX hmux);
// Add: ERROR_DUPLICATE_HANDLE when the member is in the list already.
APIRET DosAddMuxWaitSem(HMUX hmux, const SEMRECORD* record);
APIRET DosDeleteMuxWaitSem(HMUX hmux, HSEM hsem);
// Wait: NO_ERROR and *user = the member's user value, or ERROR_TIMEOUT, or
// ERROR_EMPTY_MUXWAIT when the list is empty; ERROR_SEM_OWNER_DIED (and *user) for a mutex
// member taken over from an owner that ended.
APIRET DosWaitMuxWaitSem(HMUX hmux, ULONG timeout, ULONG* user);
// How one muxwait wait looks and sleeps, for a caller that measures it; DosWaitMuxWaitSem
// waits with the defaults.
struct MUXWAITOPTIONS {
  // The longest sleep before the wait looks at every member again on its own: it bounds
  // the delay when a poster died between its post and the wake-up of the sleepers.
  long sliceMs = 1000;
  // Where the member words that the wait's looks read are added up; null: not counted.
  std::uint64_t* memberReads = nullptr;
};
APIRET WaitMuxWaitWith(HMUX hmux, ULONG timeout, ULONG* user, const MUXWAITOPTIONS& options);

// What `tavsem list` shows: one entry per named object of the namespace.
enum class ObjectKind : BYTE { Event = 1, Mutex = 2, MuxWait = 3 };
struct NamedObjectInfo {
  ObjectKind kind;
  char name[256];   // as it was created
  ULONG state;      // event: post count (0 = reset); mutex: request count (0 = not owned);
                    // muxwait: number of members
  PID ownerPid;     // mutex owner, 0 when not owned
  ULONG handles;    // open handles in all processes
};
// Calls visit(info, context) for each named object. NO_ERROR, or the code of why the
// namespace cannot be used (as for a create); then nothing is visited.
APIRET DosEnumNamedObjects(void (*visit)(const NamedObjectInfo&, void*), void* context);
// Not an OS/2 call: the same for a program that only looks. It reads what exists and
// changes nothing: it never attaches, creates or removes a namespace, nor takes a lock
// that keeps another process from writing (a shared lock of the directory keeps the table
// from being made afresh while it is read), nor releases what dead processes left. Only
// the handles of live processes count: a namespace that does not exist, or whose
// processes have all ended, holds no object. The objects are read while their owners
// work on them, so a state may be a moment old.
APIRET InspectNamedObjects(void (*visit)(const NamedObjectInfo&, void*), void* context);

// At the start of a program: NO_ERROR when TARVONEL_NAMESPACE is unset, empty or a valid
// name; otherwise one line on standard error, "<program>: the environment variable
// TARVONEL_NAMESPACE is invalid: <why>", and ERROR_INVALID_NAME.
APIRET CheckNamespaceVariable(const char* program);

// Whether this process's named objects are still those of its namespace: NO_ERROR while
// the table mapped here is the file linked in the namespace's directory (and while the
// process has not attached); ERROR_PATH_NOT_FOUND once it was removed or replaced under
// the process. Its objects then go on working among its own threads, but no other process
// can reach them any more: a program started since meets a fresh namespace. The
// namespace's directory goes to directory (length bytes, cut; null for none).
APIRET CheckNamespaceLinked(char* directory, ULONG length);

// Not an OS/2 call: ends the process at once with the exit code, as a fatal end must
// (neither exit handlers nor static destructors run, so no thread still running trips
// over them), after the process has left its namespace of named objects as a normal end
// leaves it: its handles are closed, and the namespace goes when no other process is in it.
[[noreturn]] void EndProcess(int exitCode);

// ---------------------------------------------------------------------------------------
// Threads. Ordinals, not Linux tids: the process's main thread is 1, every other thread
// takes the lowest free ordinal from 2 up when it first needs one (at creation for threads
// started here, at its first call for any other thread); an ordinal is free again once its
// thread has ended.
// ---------------------------------------------------------------------------------------

using PFNTHREAD = void (*)(void* argument);
inline constexpr ULONG CREATE_READY = 0;
inline constexpr ULONG CREATE_SUSPENDED = 1;
inline constexpr ULONG STACK_SPARSE = 0;
inline constexpr ULONG DCWW_WAIT = 0;
inline constexpr ULONG DCWW_NOWAIT = 1;

// Create: the thread runs function(argument) after DosResumeThread (at once with
// CREATE_READY). Stacks are never smaller than the C library needs, whatever stackSize says.
APIRET DosCreateThread(TID* ptid, PFNTHREAD function, void* argument, ULONG flags, ULONG stackSize);
// Resume: ERROR_INVALID_THREADID for an unknown ordinal; resuming a running thread is NO_ERROR.
APIRET DosResumeThread(TID tid);
// Wait (DCWW_WAIT) until the thread has ended; NO_ERROR at once when it has ended already.
// DCWW_NOWAIT on a thread that still runs: ERROR_THREAD_NOT_TERMINATED (294).
// ERROR_INVALID_THREADID for the calling thread's own ordinal and for an ordinal that is
// not a thread started here.
APIRET DosWaitThread(TID* ptid, ULONG option);
// Kill is honest: a thread that was created suspended and never resumed ends without
// running its function (NO_ERROR). A thread that runs cannot be ended safely on Linux:
// ERROR_NOT_SUPPORTED, and nothing happens. Suspend, priority and the critical section
// are not provided; no caller uses them.
APIRET DosKillThread(TID tid);
// The calling thread's ordinal, and this process's id, for the log lines.
TID DosCurrentThreadId();
PID DosCurrentProcessId();

// ---------------------------------------------------------------------------------------
// Queues: in-process, found by name within the process. Read only by the creating process;
// written by its threads and the platform's session monitor.
// ---------------------------------------------------------------------------------------

inline constexpr ULONG QUE_FIFO = 0;
inline constexpr ULONG QUE_LIFO = 1;
inline constexpr ULONG QUE_PRIORITY = 2;
inline constexpr ULONG QUE_CONVERT_ADDRESS = 4;

struct REQUESTDATA {
  PID pid;       // writing process
  ULONG ulData;  // the writer's request word
};

// Create: ERROR_QUE_DUPLICATE when a queue of that name exists in this process,
// ERROR_QUE_INVALID_NAME for a name that does not begin with "\QUEUES\" (any case), is
// nothing but that prefix, or is longer than 255 bytes. Names compare without regard to
// ASCII case.
APIRET DosCreateQueue(HQUEUE* phq, ULONG flags, const char* name);
// Open: ERROR_QUE_NAME_NOT_EXIST when no such queue exists.
APIRET DosOpenQueue(PID* ppid, HQUEUE* phq, const char* name);
// Close: the creator's close ends the queue, with every other handle to it (a read that
// waits then fails with ERROR_QUE_INVALID_HANDLE); the elements left in it are dropped.
APIRET DosCloseQueue(HQUEUE hq);
// Write: priority 0..15 (ERROR_QUE_INVALID_PRIORITY otherwise) orders a priority queue,
// highest first, oldest first among equals; a FIFO queue keeps the order of writing.
// Every write posts the event semaphore last handed to a read or peek of the queue.
APIRET DosWriteQueue(HQUEUE hq, ULONG request, ULONG length, void* data, ULONG priority);
// Read element 0 (the first in the queue's order). DCWW_NOWAIT on an empty queue:
// ERROR_QUE_EMPTY. DCWW_WAIT blocks until an element arrives. A non-zero hev is tied to
// the queue from then on (posted on every later write, never reset by the queue).
APIRET DosReadQueue(HQUEUE hq, REQUESTDATA* request, ULONG* length, void** data,
                    ULONG element, ULONG wait, BYTE* priority, HEV hev);
// Peek: as a read, but the element stays in the queue. *element 0 looks at the first
// element; otherwise at the one after the element whose code it holds, and the code of
// the element looked at comes back in *element.
APIRET DosPeekQueue(HQUEUE hq, REQUESTDATA* request, ULONG* length, void** data,
                    ULONG* element, ULONG wait, BYTE* priority, HEV hev);

// ---------------------------------------------------------------------------------------
// Memory that the platform hands out (session termination notices).
// ---------------------------------------------------------------------------------------
APIRET DosAllocMem(void** block, ULONG size);
// Free: ERROR_INVALID_PARAMETER for null.
APIRET DosFreeMem(void* block);

// ---------------------------------------------------------------------------------------
// Time and console.
// ---------------------------------------------------------------------------------------

struct DATETIME {
  BYTE hours, minutes, seconds, hundredths;
  BYTE day, month;
  USHORT year;
  short timezone;  // minutes west of UTC
  BYTE weekday;    // 0 = Sunday .. 6 = Saturday
};
// Local date and time (TZ is followed, as localtime_r does).
APIRET DosGetDateTime(DATETIME* dt);
APIRET DosSleep(ULONG milliseconds);
// One short beep on the controlling terminal when there is one; never into redirected output.
APIRET DosBeep(ULONG frequency, ULONG duration);
// Writes the bytes in one write(2) to the descriptor (1 = standard output); only a write
// that the system cut short is continued with the rest. A closed output is no error that
// ends the process: SIGPIPE is ignored by InitConsole.
APIRET DosPutMessage(ULONG handle, ULONG length, const char* text);
// First thing in every program's main, before anything is opened: each of the
// descriptors 0, 1 and 2 that is closed is opened on /dev/null, so that no file opened
// later takes its number and receives what is meant for the screen. What is written to
// such a descriptor is lost.
void OpenClosedStandardStreams();
// The daemon's signals. Call it on the main thread before any other thread exists, so
// that every thread inherits the mask:
// - SIGINT, SIGQUIT (Ctrl+\ stands for Ctrl+Break) and SIGPIPE are ignored;
// - SIGXFSZ is ignored, so that a write beyond the file size limit (ulimit -f) fails
//   with ERROR_DISK_FULL instead of ending the daemon;
// - SIGINT, SIGQUIT, SIGPIPE, SIGTERM and SIGHUP are blocked in every thread, so that none
//   reaches a handler that a library (the REXX interpreter) installs for a while; SIGTERM
//   and SIGHUP are received by the stop-signal watch alone;
// - SIGCHLD gets its default action: a parent that ignores it would hand that on, and no
//   child could be waited for; it is blocked in every thread as well, so that the orphan
//   reaper (StartOrphanReaper) receives it;
// - it notes which of SIGTERM and SIGHUP were ignored when the process started (nohup):
//   those stay ignored.
// Children started through DosExecPgm and DosStartSession get the default action for
// every signal and an empty signal mask.
void InitConsole();
// As process 1 (getpid() == 1), or anywhere once it has made the process a child
// subreaper when subreaper is true, starts a thread of the platform's own that reaps
// every process handed to this one because its parent ended, as soon as it ends. It never
// takes the exit status of a program started through DosExecPgm or DosStartSession, nor
// delays the thread that waits for one. NO_ERROR also when there is nothing to reap
// (neither process 1 nor a subreaper); otherwise the code of why it cannot be done.
// Requires InitConsole, and call it before the first program is started.
APIRET StartOrphanReaper(bool subreaper);
// Receives SIGTERM and SIGHUP (those not ignored at start) on one thread of the platform's
// own, which has no ordinal, and calls onStop(signal, context) there for each arrival, in
// order; a signal that came since InitConsole and before this call is passed on at once.
// NO_ERROR, or the code of why the watch cannot run (ERROR_INVALID_FUNCTION when one runs
// already). Requires InitConsole.
APIRET StartStopSignalWatch(void (*onStop)(int signal, void* context), void* context);
// Ends that thread and waits for it: once it returns, onStop is not called again. Later
// stop signals stay pending and change nothing.
void EndStopSignalWatch();
// Not an OS/2 call: the signal watch receives SIGUSR2, the reload signal, as well, and
// passes it to onStop like the others. Blocks it in the calling thread, so call it before
// any thread exists (each inherits the mask); a SIGUSR2 that comes before the watch starts
// waits for it. Requires InitConsole.
void WatchReloadSignal();
// Whether a signal that onStop receives is the reload signal.
bool IsReloadSignal(int signal);
// Sends the reload signal to the process: NO_ERROR, or why not (ERROR_INVALID_PARAMETER
// for pid 0).
APIRET SendReloadSignal(PID pid);
// How many of `wanted` more descriptors the process could open at this moment (each is
// opened and closed again at once); *limit, when not null, gets the soft RLIMIT_NOFILE
// (0xFFFFFFFF: none).
ULONG SpareDescriptors(ULONG wanted, ULONG* limit);
// Sets the terminal's title (OSC 0) when standard output is a terminal; otherwise nothing.
void SetTerminalTitle(const char* text);
// True when standard output is a terminal and the locale of the environment (LC_ALL,
// LC_CTYPE, LANG) uses the UTF-8 codeset. The process's own locale is left as it is.
bool StandardOutputIsUtf8Terminal();
// True when standard output is the journal: JOURNAL_STREAM ("device:inode" in decimal, as
// the service manager sets it) names the file that descriptor 1 refers to.
bool StandardOutputIsJournal();
// The same for standard error, descriptor 2.
bool StandardErrorIsJournal();
// Writes text (one or more lines; a missing line end is added) to standard error in one
// write. When standard error is the journal, each line begins with the journal's priority
// of an error ("<3>"), so that `journalctl -p err` shows why the daemon did not start.
// For the daemon's own reasons of failure that go to standard error, not to the log.
void WriteStandardError(std::string_view text);
// The value of an environment variable whose name matches without regard to ASCII case
// (the first such entry); null when there is none.
const char* ScanEnvNoCase(const char* name);

// Moments for walking a simulated clock: seconds since 1970-01-01 00:00 UTC.
using MOMENT = std::int64_t;
// Now, from the real clock.
MOMENT CurrentMoment();
// The local date and time at a moment, as DosGetDateTime would have reported it then
// (TZ is followed, daylight saving time included); hundredths are 0.
APIRET LocalDateTimeAt(MOMENT moment, DATETIME* dt);
// Not an OS/2 call: the moment at which the local clock shows that date and time (seconds
// and hundredths ignored; a time that comes twice at the end of summer time is its first
// showing as far as the C library can tell, one the clock skips lies after the skip).
APIRET MomentOfLocal(const DATETIME& local, MOMENT* moment);
// Not an OS/2 call: seconds since 1970-01-01 00:00 UTC, with their fraction, from the real
// clock; for moments that are reported to others (a run's start).
double WallSeconds();

// ---------------------------------------------------------------------------------------
// The calling thread's stack, for code that may recurse without end and has no depth
// limit of its own (the REXX interpreter).
// ---------------------------------------------------------------------------------------

// Bytes of the calling thread's stack below the caller's frame. A thread started here has
// at least 8 MiB; the main thread has what RLIMIT_STACK gives it (8 MiB when the limit is
// unlimited).
std::size_t StackRoomLeft();
// Called when the calling thread's stack use reaches an armed trip wire. It runs in
// signal context, on an alternate signal stack, so it may only do what a signal handler
// may (set a flag).
using StackTripHandler = void (*)();
// Arms a trip wire across the calling thread's stack, `reserve` bytes above the lowest
// usable address: when the thread's stack first reaches the wire, onTrip is called and the
// wire is gone, so that the thread has the reserve left to wind down in. With `again` not
// 0, a smaller wire is laid `again` bytes below the one that tripped, and so on, for as
// long as 64 KiB stay below it: a thread that goes on down the reserve calls onTrip again
// each time. Touching the wire from a system call (a buffer on the stack passed to the
// kernel) gives EFAULT instead. False (and nothing armed) when less than reserve and some
// room for the caller is left below the caller's frame, or when the wire cannot be set up.
// One wire per thread; arming again moves it.
bool ArmStackTripWire(std::size_t reserve, StackTripHandler onTrip, std::size_t again = 0);
// The last resort of a wire armed with `again`: once no further wire fits, the thread is
// a few pages from the end of its stack and would die. Then, at the first touch of one of
// the pages below that happens while the thread runs code of the shared object that holds
// `code` (never code of another object, such as the C library's allocator, whose locks
// may be held), the fault handler leaves by siglongjmp(*out, 1) instead of calling onTrip.
// Whatever that code was doing stays half done: `out` is for code whose whole state can
// be given up. Null clears it; DisarmStackTripWire clears it too. False when no object
// holds `code`.
bool SetStackTripWayOut(sigjmp_buf* out, const void* code);
// Removes the calling thread's wire. True when it tripped since it was armed.
bool DisarmStackTripWire();

// ---------------------------------------------------------------------------------------
// Files. Names are native Linux paths, passed unchanged.
// ---------------------------------------------------------------------------------------

// Open actions (DosOpen's openFlags).
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
// Open modes (DosOpen's openMode).
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
// Not an OS/2 flag: with write access, every write goes to the end of the file as it is at
// that moment (O_APPEND), so lines that another program appends, or a truncation by
// another program, are never written over.
inline constexpr ULONG OPEN_FLAGS_APPEND = 0x00010000;
// Not an OS/2 flag: with write access, the writes of the handle never wait either. A
// FIFO, socket or device that cannot take the bytes at once fails DosWrite and WriteWhole
// with ERROR_PIPE_BUSY; a regular file never makes a write wait, with or without it.
inline constexpr ULONG OPEN_FLAGS_NEVER_WAIT = 0x00020000;
// File attributes and search attributes.
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_READONLY = 0x0001;
inline constexpr ULONG FILE_HIDDEN = 0x0002;
inline constexpr ULONG FILE_SYSTEM = 0x0004;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;
inline constexpr ULONG FILE_ARCHIVED = 0x0020;
// Actions reported by DosOpen.
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;
// DosSetFilePtr methods.
inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;

// DosOpen. Descriptors are close-on-exec. No open ever waits: a FIFO without a reader
// opened for writing fails (a FIFO opened for reading, or a device, opens at once); only a
// regular file under another process's lease is waited for until the lease is given back.
// Sharing on Linux:
// - write access with OPEN_SHARE_DENYWRITE or DENYREADWRITE takes an exclusive
//   open-file-description lock without waiting; when another open of the file holds one
//   (in another process or in this one), the open fails with ERROR_SHARING_VIOLATION (this
//   keeps a second daemon off the log file);
// - read-only access with OPEN_SHARE_DENYWRITE or DENYREADWRITE fails with
//   ERROR_SHARING_VIOLATION when the file is held open for writing (a read lease cannot
//   be had); where leases are not allowed (not the owner, a file system without them)
//   the open succeeds;
// - OPEN_SHARE_DENYNONE and OPEN_SHARE_DENYREAD take no lock.
// A file that does not exist with OPEN_ACTION_FAIL_IF_NEW: ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND when a directory is missing); an existing file with
// OPEN_ACTION_FAIL_IF_EXISTS: ERROR_FILE_EXISTS (ERROR_OPEN_FAILED in OS/2 terms is not used).
APIRET DosOpen(const char* name, HFILE* phf, ULONG* action, ULONG size, ULONG attribute,
               ULONG openFlags, ULONG openMode, void* extendedAttributes);
APIRET DosClose(HFILE hf);
APIRET DosRead(HFILE hf, void* buffer, ULONG length, ULONG* actual);
APIRET DosWrite(HFILE hf, const void* buffer, ULONG length, ULONG* actual);
// Not an OS/2 call: DosWrite of a record that is written whole or not at all, so that the
// next record never continues the remains of one cut short. On a regular file a write that
// stops short (disk full, file size limit) is taken back by cutting the file where the
// record began, unless the file grew beyond it meanwhile (another writer appended). A FIFO
// takes a record of up to 4096 bytes whole or not at all by itself. NO_ERROR when all of
// it was written, else the code of why not (ERROR_DISK_FULL, ERROR_PIPE_BUSY, ...).
APIRET WriteWhole(HFILE hf, const void* buffer, ULONG length);
APIRET DosSetFilePtr(HFILE hf, LONG distance, ULONG method, ULONG* position);
// Delete: NO_ERROR, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...
APIRET DosDelete(const char* name);
// Not an OS/2 call: makes contents the whole of the file name, written to a temporary file
// beside it and renamed over it, so that a reader sees the old file or the new one, never a
// part. NO_ERROR, or the code of why not (the temporary file is then removed).
APIRET ReplaceFileContents(const char* name, std::string_view contents);
// Not an OS/2 call: whether the name reaches something, a symbolic link followed; one
// system call, for callers that look for files that are mostly not there.
bool PathExists(const char* name);

// Byte-range locks, as open-file-description locks: they belong to the handle, exclude
// the locks of every other handle in this process and in any other, are given up when the
// handle is closed (or the process ends), and never disturb a reader or writer that takes
// none. unlock (given back first) and lock may each be null or of range 0 for none.
// timeout: SEM_INDEFINITE_WAIT waits until the range is free; SEM_IMMEDIATE_RETURN fails at
// once with ERROR_LOCK_VIOLATION when another handle holds it; other time-outs are not
// provided (ERROR_INVALID_PARAMETER). flags: 0 an exclusive lock, LOCK_SHARED one that
// other shared locks may overlap.
struct FILELOCK {
  LONG lOffset;
  LONG lRange;
};
inline constexpr ULONG LOCK_SHARED = 1;
inline constexpr APIRET ERROR_LOCK_VIOLATION = 33;
APIRET DosSetFileLocks(HFILE hf, const FILELOCK* unlock, const FILELOCK* lock, ULONG timeout, ULONG flags);

// What a handle reaches: HANDTYPE_FILE for a regular file, HANDTYPE_DEVICE for a character
// or block device, HANDTYPE_PIPE for a FIFO or socket. *attribute is 0.
inline constexpr ULONG HANDTYPE_FILE = 0;
inline constexpr ULONG HANDTYPE_DEVICE = 1;
inline constexpr ULONG HANDTYPE_PIPE = 2;
APIRET DosQueryHType(HFILE hf, ULONG* type, ULONG* attribute);

// Not an OS/2 call: what tells one state of a file from a later one (another file under
// the same name, another size, a write or a change of its times), for callers that keep
// what they read of a file between two opens.
struct FILEIDENTITY {
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t size;
  timespec lastWrite;
  timespec lastChange;
  std::uint64_t links;  // the names it has; 0 once deleted, or replaced by a rename
};
APIRET QueryFileIdentity(HFILE hf, FILEIDENTITY* identity);
// The same for the file a path names now (symbolic links followed, as an open follows
// them), without opening it: a caller that keeps a file open tells by device and inode
// whether the name still reaches that file. ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
// when the name reaches nothing.
APIRET QueryPathIdentity(const char* path, FILEIDENTITY* identity);

// Not an OS/2 call: DosRead of up to length bytes at position, which leaves the file
// pointer where it was; one system call where a seek and a read would take two. For
// regular files only (ERROR_INVALID_HANDLE otherwise); *actual is less than length only
// at the end of the file or when the read failed.
APIRET ReadFileAt(HFILE hf, std::uint64_t position, void* buffer, ULONG length, ULONG* actual);

// The standard file information, at the file system's own time resolution.
struct FILESTATUS3 {
  timespec creation;    // status change time where no birth time is kept
  timespec lastAccess;
  timespec lastWrite;
  ULONG size;
  ULONG allocated;
  ULONG attributes;
};
inline constexpr ULONG FIL_STANDARD = 1;
APIRET DosQueryFileInfo(HFILE hf, ULONG level, FILESTATUS3* info, ULONG size);
// The same for the file or directory a path names (FILE_DIRECTORY in the attributes),
// without opening it: nothing about it changes, not even its last-access time.
// ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when a directory of the path is missing.
APIRET DosQueryPathInfo(const char* path, ULONG level, FILESTATUS3* info, ULONG size);

// DosSearchPath with SEARCH_ENVIRONMENT: where a program is found as DosExecPgm finds it.
// A name without '/' is looked for in the directories of the environment variable named
// by pathVariable (an empty entry is the current directory; an absent variable gives the
// system's default path); a name with '/' is that file itself. Found means a regular file
// that this process may execute; its path goes to buffer (cut to length - 1 bytes).
// ERROR_FILE_NOT_FOUND when there is none.
inline constexpr ULONG SEARCH_ENVIRONMENT = 0x0002;
APIRET DosSearchPath(ULONG control, const char* pathVariable, const char* name, char* buffer, ULONG length);

// Wildcard search: * and ? in the last part of the path; regular files of every kind
// (hidden ones included), never directories. ERROR_NO_MORE_FILES when nothing matches.
struct FILEFINDBUF3 {
  ULONG attributes;
  char achName[256];  // the match's name without its directory
};
inline constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;
APIRET DosFindFirst(const char* pattern, HDIR* phdir, ULONG attribute, FILEFINDBUF3* buffer,
                    ULONG length, ULONG* count, ULONG level);
APIRET DosFindNext(HDIR hdir, FILEFINDBUF3* buffer, ULONG length, ULONG* count);
APIRET DosFindClose(HDIR hdir);

// ---------------------------------------------------------------------------------------
// Programs and sessions.
// ---------------------------------------------------------------------------------------

inline constexpr ULONG EXEC_SYNC = 0;
struct RESULTCODES {
  ULONG codeTerminate;  // 0 normal end; TC_KILLED when ended by a signal
  ULONG codeResult;     // exit status; 128 + signal number for a child ended by a signal
};
inline constexpr ULONG TC_EXIT = 0;
inline constexpr ULONG TC_KILLED = 2;

// DosExecPgm (EXEC_SYNC): args is "program\0parameters\0\0". Parameters that begin with
// "/c" or "/C" become the two arguments "-c" and the rest of the text; any other
// parameter text is split at blanks (and tabs). A program name without '/' is looked up
// in PATH. The child gets this process's environment (env null; otherwise the block env,
// "NAME=value\0...\0\0"), its standard streams and descriptors that are not
// close-on-exec, the default action for every signal and an empty blocked mask (the daemon
// ignores SIGINT, SIGQUIT and SIGPIPE; its children do not). The calling thread blocks
// until the child has ended; only that child is reaped, so threads may run programs at
// the same time. result: TC_EXIT and the exit status, or TC_KILLED and 128 + the signal
// number for a child ended by a signal (as a shell reports it). A program that cannot be
// started: an error code (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...), nothing waited
// for, and the name of the program in objectName (cut to objectLength - 1 bytes).
// Other flags than EXEC_SYNC: ERROR_NOT_SUPPORTED; no program or result:
// ERROR_INVALID_PARAMETER.
// journalName (a Linux extra, null or empty: none): where this process's standard output
// or error is the journal (StandardOutputIsJournal, StandardErrorIsJournal), the child's
// goes to a journal stream of its own with journalName as its identifier, standard output
// at priority info and standard error at warning ("<N>" at the start of a line sets its
// priority). A journal that cannot be reached leaves the child this process's stream. The
// streams are closed in this process once the child has started.
APIRET DosExecPgm(char* objectName, LONG objectLength, ULONG flags, const char* args,
                  const char* env, RESULTCODES* result, const char* program,
                  const char* journalName = nullptr);

// DosStartSession: the program (PgmName, arguments PgmInputs) starts as a process in a
// new Linux session (setsid) with standard input from /dev/null, with the same argument
// mapping, signal defaults and result codes as DosExecPgm, and the environment block
// Environment (null: this process's). *sessionId is a small increasing number (1 ..
// 65535, then again from 1), *pid the Linux process id. When it ends, the platform writes
// the termination notice into the queue named by TermQ (a queue of this process): request
// word 0, length 4, data a block from DosAllocMem holding two USHORTs, the session id then
// the result code, which the reader frees with DosFreeMem. The notice may arrive before
// DosStartSession has returned. A TermQ that names no queue: ERROR_QUE_NAME_NOT_EXIST (or
// ERROR_QUE_INVALID_NAME for a name that is no queue name) and nothing started; TermQ
// null or empty: the session is reaped and nobody is told. A queue closed before the
// session ends gets nothing (the block is freed). A session that
// cannot be started: an error code and no notice. The other STARTDATA fields (title,
// window, foreground) have no meaning on Linux and are ignored. No PgmName:
// ERROR_INVALID_PARAMETER. journalName: the session's journal streams, as for DosExecPgm.
struct STARTDATA {
  USHORT Length;
  USHORT Related;
  USHORT FgBg;
  USHORT TraceOpt;
  const char* PgmTitle;
  const char* PgmName;
  const char* PgmInputs;
  const char* TermQ;
  const char* Environment;
  USHORT InheritOpt;
  USHORT SessionType;
  const char* IconFile;
  ULONG PgmHandle;
  USHORT PgmControl;
  USHORT InitXPos, InitYPos, InitXSize, InitYSize;
  USHORT Reserved;
  const char* ObjectBuffer;
  ULONG ObjectBuffLen;
};
APIRET DosStartSession(const STARTDATA* data, ULONG* sessionId, PID* pid, const char* journalName = nullptr);
// This process's environment block ("NAME=value\0...\0\0"), for STARTDATA.Environment,
// as the environment is at the call. Valid until the same thread calls it again.
const char* DosEnvironmentBlock();

}  // namespace os2
