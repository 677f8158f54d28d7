#pragma once
// TQueue: an OS/2-style queue of short requests (request word, length, address,
// priority). Write may be called by several threads at once; Read by one thread.

#include <atomic>
#include <string>

#include "os/semaphore.h"
#include "platform/os2.h"

class TQueue {
 public:
  TQueue() = default;
  TQueue(const TQueue&) = delete;
  TQueue& operator=(const TQueue&) = delete;
  virtual ~TQueue();

  os2::APIRET Create(const std::string& name, os2::ULONG flags);
  os2::APIRET Open(const std::string& name);
  // The semaphore handed to every read and peek; posted by the queue on every write.
  void SetNotifySem(const TSemaphore* sem) { NotifySem = sem; }

  os2::APIRET Read(os2::ULONG& count, void*& data, os2::ULONG& requestWord, os2::ULONG element,
                   os2::ULONG wait, os2::BYTE& priority);
  os2::APIRET Peek(os2::ULONG& count, void*& data, os2::ULONG& requestWord, os2::ULONG element,
                   os2::ULONG wait, os2::BYTE& priority);
  os2::APIRET Write(os2::ULONG size, void* data, os2::ULONG requestWord, os2::BYTE priority);

  os2::HQUEUE Handle = 0;
  std::string Name;
  const TSemaphore* NotifySem = nullptr;
  std::atomic<os2::APIRET> Status{0};
  os2::REQUESTDATA LastRequest{};

 private:
  os2::HEV NotifyHandle() const { return NotifySem ? NotifySem->GetHandle() : 0; }
};
