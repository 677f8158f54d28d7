// The platform's queues: order, elements, names, the notification semaphore, blocking
// reads and many writers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/os2.h"

using namespace os2;

namespace {

// What one read gave. If rc is not NO_ERROR the other fields keep the zeros ReadOne starts with,
// since a read fills them only once it has found an element.
struct Received {
  APIRET rc;
  REQUESTDATA request;
  ULONG length;
  void* data;
  BYTE priority;
};

// Reads with element code 0, so it takes the first element in the queue's order. A non-zero hev is
// tied to the queue even when the read then finds it empty.
Received ReadOne(HQUEUE hq, ULONG wait, HEV hev = 0) {
  Received got{};
  got.rc = DosReadQueue(hq, &got.request, &got.length, &got.data, 0, wait, &got.priority, hev);
  return got;
}

// A queue created for one test and closed with it.
class OwnQueue {
 public:
  // A constructor cannot use ASSERT, so the result is kept in Created and each test checks it
  // before using Handle. The name must not belong to a queue that is still open, or creation gives
  // ERROR_QUE_DUPLICATE.
  OwnQueue(const std::string& name, ULONG flags) { Created = DosCreateQueue(&Handle, flags, name.c_str()); }
  // Handle is the creator's handle, so closing it also frees the name and drops unread elements.
  ~OwnQueue() {
    if (Created == NO_ERROR) DosCloseQueue(Handle);
  }
  HQUEUE Handle = 0;
  APIRET Created;
};

struct OrderCase {
  const char* name;
  ULONG flags;
  std::vector<ULONG> priorities;  // element i has request word i
  std::vector<ULONG> expected;    // request words in reading order
};

TEST(Queues, ElementsComeOutInTheQueuesOrder) {
  // In the first case words 1 and 2 share lane 9 and word 0 sits in lane 2, so the order is 1, 2,
  // 0. With priorities 0, 15, 7, 15, 0, lane 15 gives 1 and 3, lane 7 gives 2 and lane 0 gives 0
  // and 4.
  const OrderCase cases[] = {
      {"priority, equal ones oldest first", QUE_PRIORITY, {2, 9, 9}, {1, 2, 0}},
      {"priority with address conversion", QUE_PRIORITY | QUE_CONVERT_ADDRESS, {3, 7}, {1, 0}},
      {"priority, the whole range", QUE_PRIORITY, {0, 15, 7, 15, 0}, {1, 3, 2, 0, 4}},
      {"fifo ignores priorities", QUE_FIFO, {2, 9, 9, 0}, {0, 1, 2, 3}},
      {"fifo with address conversion", QUE_FIFO | QUE_CONVERT_ADDRESS, {15, 0}, {0, 1}},
      {"lifo", QUE_LIFO, {2, 9, 9}, {2, 1, 0}},
  };
  int serial = 0;
  for (const OrderCase& c : cases) {
    OwnQueue queue("\\QUEUES\\ORDER\\" + std::to_string(serial++), c.flags);
    ASSERT_EQ(queue.Created, NO_ERROR) << c.name;
    for (ULONG i = 0; i < c.priorities.size(); ++i) {
      ASSERT_EQ(DosWriteQueue(queue.Handle, i, 4, nullptr, c.priorities[i]), NO_ERROR) << c.name;
    }
    std::vector<ULONG> order;
    // Drains the queue until a read fails, normally with ERROR_QUE_EMPTY. Any earlier failure
    // leaves the list short, and the comparison below reports it.
    for (Received got = ReadOne(queue.Handle, DCWW_NOWAIT); got.rc == NO_ERROR; got = ReadOne(queue.Handle, DCWW_NOWAIT)) {
      order.push_back(got.request.ulData);
    }
    EXPECT_EQ(order, c.expected) << c.name;
  }
}

TEST(Queues, AReadGivesExactlyWhatTheWriterGave) {
  OwnQueue queue("\\QUEUES\\ELEMENTS", QUE_PRIORITY);
  ASSERT_EQ(queue.Created, NO_ERROR);
  int payload = 42;
  ASSERT_EQ(DosWriteQueue(queue.Handle, 77, 4, &payload, 5), NO_ERROR);
  const Received got = ReadOne(queue.Handle, DCWW_NOWAIT);
  ASSERT_EQ(got.rc, NO_ERROR);
  EXPECT_EQ(got.request.ulData, 77u);
  EXPECT_EQ(got.request.pid, static_cast<PID>(getpid()));
  EXPECT_EQ(got.length, 4u);
  // The pointer itself must come back: the queue carries the address and the length as given and
  // copies no data.
  EXPECT_EQ(got.data, &payload);
  EXPECT_EQ(got.priority, 5);
  EXPECT_EQ(ReadOne(queue.Handle, DCWW_NOWAIT).rc, ERROR_QUE_EMPTY);
}

TEST(Queues, PeekLeavesTheElementAndWalksTheQueue) {
  OwnQueue queue("\\QUEUES\\PEEK", QUE_FIFO);
  ASSERT_EQ(queue.Created, NO_ERROR);
  REQUESTDATA request{};
  ULONG length = 0;
  void* data = nullptr;
  BYTE priority = 0;
  ULONG element = 0;
  EXPECT_EQ(DosPeekQueue(queue.Handle, &request, &length, &data, &element, DCWW_NOWAIT, &priority, 0),
            ERROR_QUE_EMPTY);
  for (ULONG word : {10u, 11u}) ASSERT_EQ(DosWriteQueue(queue.Handle, word, 0, nullptr, 0), NO_ERROR);

  // Zero means "from the start". A peek stores a code here only when it succeeds.
  element = 0;
  ASSERT_EQ(DosPeekQueue(queue.Handle, &request, &length, &data, &element, DCWW_NOWAIT, &priority, 0), NO_ERROR);
  EXPECT_EQ(request.ulData, 10u);
  const ULONG first = element;
  // element now holds the code of word 10, so this peek looks after it and finds word 11.
  ASSERT_EQ(DosPeekQueue(queue.Handle, &request, &length, &data, &element, DCWW_NOWAIT, &priority, 0), NO_ERROR);
  EXPECT_EQ(request.ulData, 11u);
  // Nothing follows word 11. The failed peek leaves element at that word's code, which the read
  // below relies on.
  EXPECT_EQ(DosPeekQueue(queue.Handle, &request, &length, &data, &element, DCWW_NOWAIT, &priority, 0),
            ERROR_QUE_EMPTY);

  // Reading by the code a peek gave takes exactly that element.
  ASSERT_EQ(DosReadQueue(queue.Handle, &request, &length, &data, element, DCWW_NOWAIT, &priority, 0), NO_ERROR);
  EXPECT_EQ(request.ulData, 11u);
  // The code is gone, so the read is refused although word 10 is still queued. The exact error
  // constant is private to queues.cpp, hence the check against NO_ERROR only.
  EXPECT_NE(DosReadQueue(queue.Handle, &request, &length, &data, element, DCWW_NOWAIT, &priority, 0), NO_ERROR);
  const Received rest = ReadOne(queue.Handle, DCWW_NOWAIT);
  EXPECT_EQ(rest.rc, NO_ERROR);
  EXPECT_EQ(rest.request.ulData, 10u);
  EXPECT_NE(first, element);
}

TEST(Queues, TheSemaphoreOfAReadIsPostedByEveryLaterWriteAndNeverReset) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, 0), NO_ERROR);
  OwnQueue queue("\\QUEUES\\NOTIFY", QUE_PRIORITY);
  ASSERT_EQ(queue.Created, NO_ERROR);

  ASSERT_EQ(DosWriteQueue(queue.Handle, 1, 0, nullptr, 0), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(hev, 0), ERROR_TIMEOUT);  // not yet tied to the queue

  // This read takes word 1 and ties hev to the queue. The next one finds the queue empty, and
  // neither posts the semaphore.
  EXPECT_EQ(ReadOne(queue.Handle, DCWW_NOWAIT, hev).rc, NO_ERROR);
  EXPECT_EQ(ReadOne(queue.Handle, DCWW_NOWAIT, hev).rc, ERROR_QUE_EMPTY);
  EXPECT_EQ(DosWaitEventSem(hev, 0), ERROR_TIMEOUT);

  // A later write posts it; a second write finds it posted, which is no failure.
  EXPECT_EQ(DosWriteQueue(queue.Handle, 2, 0, nullptr, 3), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(hev, 0), NO_ERROR);
  EXPECT_EQ(DosWriteQueue(queue.Handle, 3, 0, nullptr, 3), NO_ERROR);
  ULONG count = 0;
  EXPECT_EQ(DosQueryEventSem(hev, &count), NO_ERROR);
  // Both writes count, including the one that found the semaphore already posted.
  EXPECT_EQ(count, 2u);

  // Reading (with or without the semaphore) leaves it posted.
  EXPECT_EQ(ReadOne(queue.Handle, DCWW_NOWAIT).rc, NO_ERROR);
  EXPECT_EQ(ReadOne(queue.Handle, DCWW_NOWAIT, hev).rc, NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(hev, 0), NO_ERROR);

  // Once reset, the next write posts it again: the tie lasts.
  ULONG posts = 0;
  EXPECT_EQ(DosResetEventSem(hev, &posts), NO_ERROR);
  EXPECT_EQ(DosWriteQueue(queue.Handle, 4, 0, nullptr, 0), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(hev, 0), NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST(Queues, AWaitingReadBlocksUntilAnElementArrives) {
  OwnQueue queue("\\QUEUES\\BLOCKING", QUE_FIFO);
  ASSERT_EQ(queue.Created, NO_ERROR);
  // Atomic because this thread looks at it while the reader runs. got needs no such care, as it is
  // read only after join.
  std::atomic<bool> returned{false};
  Received got{};
  std::thread reader([&] {
    got = ReadOne(queue.Handle, DCWW_WAIT);
    returned = true;
  });
  // Gives the reader time to reach its wait. A slow start cannot fail the check below, because no
  // element exists yet for the read to return.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(returned);
  ASSERT_EQ(DosWriteQueue(queue.Handle, 9, 0, nullptr, 0), NO_ERROR);
  reader.join();
  EXPECT_EQ(got.rc, NO_ERROR);
  EXPECT_EQ(got.request.ulData, 9u);
}

TEST(Queues, ClosingTheQueueReleasesAWaitingReader) {
  HQUEUE hq = 0;
  ASSERT_EQ(DosCreateQueue(&hq, QUE_FIFO, "\\QUEUES\\CLOSED.WHILE.WAITING"), NO_ERROR);
  std::atomic<bool> started{false};
  // Starts as a value other than the expected one, so the test passes only if the reader stored
  // its result.
  APIRET rc = NO_ERROR;
  std::thread reader([&] {
    started = true;
    rc = ReadOne(hq, DCWW_WAIT).rc;
  });
  while (!started) std::this_thread::yield();
  // started is set before the read begins, so this pause lets the reader get into its wait. Should
  // the close still come first, the read finds no such handle and gives the same error.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(DosCloseQueue(hq), NO_ERROR);
  reader.join();
  EXPECT_EQ(rc, ERROR_QUE_INVALID_HANDLE);
}

TEST(Queues, ManyWritersOneReaderLoseNothing) {
  constexpr ULONG Writers = 8;
  constexpr std::uintptr_t PerWriter = 3000;
  OwnQueue queue("\\QUEUES\\CROWD", QUE_PRIORITY);
  ASSERT_EQ(queue.Created, NO_ERROR);
  std::vector<std::thread> writers;
  for (ULONG w = 0; w < Writers; ++w) {
    // w is captured by value because the loop changes it while the threads run.
    writers.emplace_back([&, w] {
      // Each writer opens its own handle, as the watcher threads do.
      HQUEUE mine = 0;
      PID owner = 0;
      ASSERT_EQ(DosOpenQueue(&owner, &mine, "\\queues\\crowd"), NO_ERROR);
      for (std::uintptr_t i = 0; i < PerWriter; ++i) {
        // The data pointer carries the sequence number i and is never dereferenced; the request
        // word names the writer.
        ASSERT_EQ(DosWriteQueue(mine, w, 4, reinterpret_cast<void*>(i), 4), NO_ERROR);
      }
      EXPECT_EQ(DosCloseQueue(mine), NO_ERROR);
    });
  }
  // Equal priorities: each writer's elements must come out in the order it wrote them.
  std::vector<std::uintptr_t> next(Writers, 0);
  // Reads while the writers are still at work, so DCWW_WAIT bridges the moments when the queue is
  // empty. The loop ends after exactly 8 * 3000 = 24000 elements.
  for (std::uintptr_t n = 0; n < Writers * PerWriter; ++n) {
    const Received got = ReadOne(queue.Handle, DCWW_WAIT);
    ASSERT_EQ(got.rc, NO_ERROR);
    // Must come before the next line, which uses the request word as an index into next.
    ASSERT_LT(got.request.ulData, Writers);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(got.data), next[got.request.ulData]++);
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(ReadOne(queue.Handle, DCWW_NOWAIT).rc, ERROR_QUE_EMPTY);
  for (std::uintptr_t count : next) EXPECT_EQ(count, PerWriter);
}

TEST(Queues, NamesAreFoundWithoutRegardToCase) {
  HQUEUE owner = 0;
  ASSERT_EQ(DosCreateQueue(&owner, QUE_FIFO, "\\queues\\Tarvonel\\Names"), NO_ERROR);
  HQUEUE duplicate = 0;
  EXPECT_EQ(DosCreateQueue(&duplicate, QUE_FIFO, "\\QUEUES\\TARVONEL\\NAMES"), ERROR_QUE_DUPLICATE);

  PID pid = 0;
  HQUEUE opened = 0;
  ASSERT_EQ(DosOpenQueue(&pid, &opened, "\\QUEUES\\tarvonel\\NAMES"), NO_ERROR);
  EXPECT_EQ(pid, static_cast<PID>(getpid()));
  EXPECT_NE(opened, owner);
  ASSERT_EQ(DosWriteQueue(opened, 5, 0, nullptr, 0), NO_ERROR);
  EXPECT_EQ(ReadOne(owner, DCWW_NOWAIT).request.ulData, 5u);

  // Closing a writer's handle leaves the queue; closing the creator's ends it.
  HQUEUE second = 0;
  ASSERT_EQ(DosOpenQueue(&pid, &second, "\\QUEUES\\TARVONEL\\NAMES"), NO_ERROR);
  EXPECT_EQ(DosCloseQueue(second), NO_ERROR);
  EXPECT_EQ(DosWriteQueue(opened, 6, 0, nullptr, 0), NO_ERROR);
  EXPECT_EQ(DosCloseQueue(owner), NO_ERROR);
  // The owner's close removed every handle of the queue, so opened is unknown now, though it was
  // never closed itself.
  EXPECT_EQ(DosWriteQueue(opened, 7, 0, nullptr, 0), ERROR_QUE_INVALID_HANDLE);
  EXPECT_EQ(DosCloseQueue(owner), ERROR_QUE_INVALID_HANDLE);
  EXPECT_EQ(DosOpenQueue(&pid, &second, "\\QUEUES\\TARVONEL\\NAMES"), ERROR_QUE_NAME_NOT_EXIST);
  // The name is free again once its creator has closed, so this makes a new queue.
  ASSERT_EQ(DosCreateQueue(&owner, QUE_FIFO, "\\QUEUES\\TARVONEL\\NAMES"), NO_ERROR);
  EXPECT_EQ(DosCloseQueue(owner), NO_ERROR);
}

// One call that must be refused. The lambdas capture nothing, so they convert to plain function
// pointers and set up their own variables.
struct BadQueueCall {
  const char* what;
  APIRET expected;
  APIRET (*call)();
};

TEST(Queues, BadNamesHandlesAndPrioritiesAreRefused) {
  const BadQueueCall calls[] = {
      {"no prefix", ERROR_QUE_INVALID_NAME,
       [] {
         HQUEUE hq = 0;
         return DosCreateQueue(&hq, QUE_FIFO, "Tarvonel\\Test");
       }},
      {"semaphore prefix", ERROR_QUE_INVALID_NAME,
       [] {
         HQUEUE hq = 0;
         return DosCreateQueue(&hq, QUE_FIFO, "\\SEM32\\Test");
       }},
      {"prefix only", ERROR_QUE_INVALID_NAME,
       [] {
         HQUEUE hq = 0;
         // The name has the 8 characters of the prefix and nothing after them; at least one more
         // is needed.
         return DosCreateQueue(&hq, QUE_FIFO, "\\QUEUES\\");
       }},
      {"null name", ERROR_QUE_INVALID_NAME,
       [] {
         HQUEUE hq = 0;
         return DosCreateQueue(&hq, QUE_FIFO, nullptr);
       }},
      {"open a name never created", ERROR_QUE_NAME_NOT_EXIST,
       [] {
         HQUEUE hq = 0;
         PID pid = 0;
         return DosOpenQueue(&pid, &hq, "\\QUEUES\\NOBODY");
       }},
      {"write to handle 0", ERROR_QUE_INVALID_HANDLE, [] { return DosWriteQueue(0, 1, 0, nullptr, 0); }},
      {"close handle 0", ERROR_QUE_INVALID_HANDLE, [] { return DosCloseQueue(0); }},
      {"read handle 0", ERROR_QUE_INVALID_HANDLE, [] { return ReadOne(0, DCWW_NOWAIT).rc; }},
      {"priority 16", ERROR_QUE_INVALID_PRIORITY,
       [] {
         HQUEUE hq = 0;
         // ERROR_INVALID_FUNCTION marks a failed set-up or a wrongly kept element. It differs from
         // the expected code, so the case fails.
         if (DosCreateQueue(&hq, QUE_PRIORITY, "\\QUEUES\\PRIORITY16") != NO_ERROR) return ERROR_INVALID_FUNCTION;
         const APIRET rc = DosWriteQueue(hq, 1, 0, nullptr, 16);
         // The refused write must also leave nothing behind in the queue.
         const bool empty = ReadOne(hq, DCWW_NOWAIT).rc == ERROR_QUE_EMPTY;
         DosCloseQueue(hq);
         return empty ? rc : ERROR_INVALID_FUNCTION;
       }},
  };
  for (const BadQueueCall& bad : calls) EXPECT_EQ(bad.call(), bad.expected) << bad.what;
}

}  // namespace
