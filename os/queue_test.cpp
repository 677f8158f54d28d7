// TQueue: Create, Open, Write, Read and Peek over the platform's queues, the notification
// semaphore, and destruction after a failed Create.

#include <gtest/gtest.h>

#include <string>

#include "os/queue.h"
#include "os/semaphore.h"

using namespace os2;

namespace {

// Drives TQueue through the platform's queue calls and checks ordering, notification, lookup by
// name and lifetime. Reads and peeks go through two helpers that ask for element 0 without waiting
// and gather the outcome in one Element, so an empty queue gives a code at once and cannot block
// the test. Each test has queue names of its own, because a name stays taken until the queue that
// created it is destroyed.
constexpr ULONG GroupQueueFlags = QUE_PRIORITY | QUE_CONVERT_ADDRESS;

struct Element {
  APIRET rc;
  ULONG count;
  void* data;
  ULONG requestWord;
  BYTE priority;
};

Element ReadFrom(TQueue& queue) {
  Element e{};
  e.rc = queue.Read(e.count, e.data, e.requestWord, 0, DCWW_NOWAIT, e.priority);
  return e;
}

Element PeekAt(TQueue& queue) {
  Element e{};
  e.rc = queue.Peek(e.count, e.data, e.requestWord, 0, DCWW_NOWAIT, e.priority);
  return e;
}

TEST(TQueue, AGroupQueueGivesTheHigherPriorityFirstAndTheFourValuesBack) {
  TQueue queue;
  ASSERT_EQ(queue.Create("\\queues\\Tarvonel\\query.2", GroupQueueFlags), NO_ERROR);
  EXPECT_NE(queue.Handle, 0u);
  int low = 3;
  int high = 7;
  // The low priority is written first, so getting 7 before 3 shows that priority decides and not
  // arrival.
  ASSERT_EQ(queue.Write(4, &low, 2, 3), NO_ERROR);
  ASSERT_EQ(queue.Write(4, &high, 2, 7), NO_ERROR);

  const Element first = ReadFrom(queue);
  ASSERT_EQ(first.rc, NO_ERROR);
  // The queue carries the address and not the bytes, so the variable written must outlive the
  // read.
  EXPECT_EQ(first.data, &high);
  EXPECT_EQ(first.count, 4u);
  EXPECT_EQ(first.requestWord, 2u);
  EXPECT_EQ(first.priority, 7);
  EXPECT_EQ(queue.LastRequest.pid, DosCurrentProcessId());
  EXPECT_EQ(ReadFrom(queue).data, &low);
}

TEST(TQueue, AFifoQueueKeepsTheOrderOfWritingWhateverThePriority) {
  TQueue queue;
  ASSERT_EQ(queue.Create("\\queues\\Tarvonel\\Test", QUE_FIFO), NO_ERROR);
  // The priorities 5, 10 and 15 rise with the words, so ordering by priority would give 3, 2, 1
  // here.
  for (ULONG word : {1u, 2u, 3u}) ASSERT_EQ(queue.Write(4, nullptr, word, static_cast<BYTE>(word * 5)), NO_ERROR);
  for (ULONG word : {1u, 2u, 3u}) EXPECT_EQ(ReadFrom(queue).requestWord, word);
}

TEST(TQueue, AnEmptyReadFailsAndALaterWritePostsTheNotifySemaphore) {
  TEventSem ready;
  ASSERT_EQ(ready.Create("", 0, false), NO_ERROR);
  TQueue queue;
  ASSERT_EQ(queue.Create("\\queues\\Tarvonel\\Notified", GroupQueueFlags), NO_ERROR);
  queue.SetNotifySem(&ready);

  // This read also hands the semaphore to the queue. Write passes no semaphore, so without an
  // earlier read or peek the queue would have none to post.
  EXPECT_EQ(ReadFrom(queue).rc, ERROR_QUE_EMPTY);
  EXPECT_EQ(queue.Status, ERROR_QUE_EMPTY);
  EXPECT_EQ(ready.Wait(0), ERROR_TIMEOUT);

  ASSERT_EQ(queue.Write(4, nullptr, 5, 1), NO_ERROR);
  EXPECT_EQ(ready.Wait(0), NO_ERROR);
  EXPECT_EQ(ReadFrom(queue).requestWord, 5u);
  EXPECT_EQ(queue.Status, NO_ERROR);
}

TEST(TQueue, PeekLeavesTheElementInTheQueue) {
  TQueue queue;
  ASSERT_EQ(queue.Create("\\queues\\Tarvonel\\Peeked", GroupQueueFlags), NO_ERROR);
  int payload = 0;
  ASSERT_EQ(queue.Write(4, &payload, 8, 2), NO_ERROR);
  const Element peeked = PeekAt(queue);
  ASSERT_EQ(peeked.rc, NO_ERROR);
  EXPECT_EQ(peeked.requestWord, 8u);
  EXPECT_EQ(PeekAt(queue).data, &payload);
  const Element read = ReadFrom(queue);
  EXPECT_EQ(read.rc, NO_ERROR);
  EXPECT_EQ(read.data, &payload);
  EXPECT_EQ(PeekAt(queue).rc, ERROR_QUE_EMPTY);
}

TEST(TQueue, AWriterOpensTheQueueByName) {
  TQueue reader;
  ASSERT_EQ(reader.Create("\\queues\\execmanager\\addqueue1", QUE_FIFO | QUE_CONVERT_ADDRESS), NO_ERROR);
  TQueue writer;
  // The other letter case must find the same queue.
  ASSERT_EQ(writer.Open("\\QUEUES\\EXECMANAGER\\ADDQUEUE1"), NO_ERROR);
  ASSERT_EQ(writer.Write(4, nullptr, 11, 0), NO_ERROR);
  EXPECT_EQ(ReadFrom(reader).requestWord, 11u);

  TQueue nobody;
  EXPECT_EQ(nobody.Open("\\queues\\execmanager\\none"), ERROR_QUE_NAME_NOT_EXIST);
  EXPECT_EQ(nobody.Status, ERROR_QUE_NAME_NOT_EXIST);
}

TEST(TQueue, DestroyingAQueueWhoseCreateFailedLeavesTheOtherQueueAlone) {
  TQueue original;
  ASSERT_EQ(original.Create("\\queues\\Tarvonel\\Once", QUE_FIFO), NO_ERROR);
  {
    TQueue duplicate;
    EXPECT_EQ(duplicate.Create("\\queues\\Tarvonel\\Once", QUE_FIFO), ERROR_QUE_DUPLICATE);
    // A zero handle is what keeps the destructor of the duplicate from closing the original's
    // queue.
    EXPECT_EQ(duplicate.Handle, 0u);
  }
  {
    TQueue badName;
    EXPECT_EQ(badName.Create("Tarvonel\\Once", QUE_FIFO), ERROR_QUE_INVALID_NAME);
  }
  ASSERT_EQ(original.Write(4, nullptr, 1, 0), NO_ERROR);
  EXPECT_EQ(ReadFrom(original).rc, NO_ERROR);
  TQueue again;
  // The name is still taken, so neither failed object ended the queue when it was destroyed.
  EXPECT_EQ(again.Create("\\queues\\Tarvonel\\Once", QUE_FIFO), ERROR_QUE_DUPLICATE);
}

TEST(TQueue, DestroyingTheCreatorEndsTheQueue) {
  // Declared outside the block so that it outlives the creator and is left holding a handle to a
  // queue that has ended.
  TQueue writer;
  {
    TQueue reader;
    ASSERT_EQ(reader.Create("\\queues\\Tarvonel\\Ended", QUE_FIFO), NO_ERROR);
    ASSERT_EQ(writer.Open("\\queues\\Tarvonel\\Ended"), NO_ERROR);
  }
  EXPECT_EQ(writer.Write(4, nullptr, 1, 0), ERROR_QUE_INVALID_HANDLE);
  TQueue fresh;
  // The name is free again although the writer that opened it still exists.
  EXPECT_EQ(fresh.Create("\\queues\\Tarvonel\\Ended", QUE_FIFO), NO_ERROR);
}

}  // namespace
