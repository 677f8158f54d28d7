#pragma once
// The semaphore objects shared by tarvonel and exittav: each one holds one OS handle and
// keeps the return code of its last OS call in Status. Every operation is one platform
// call; it stores the code and also returns it, so that a caller sharing an object
// between threads (an event's mutex) reads its own result.
// Instances are not thread-safe, except that their operations may run concurrently when
// the caller only uses the returned codes.

#include <atomic>
#include <string>

#include "platform/os2.h"

class TSemaphore {
 public:
  TSemaphore() = default;
  TSemaphore(const TSemaphore&) = delete;
  TSemaphore& operator=(const TSemaphore&) = delete;
  virtual ~TSemaphore() = default;

  virtual os2::ULONG GetHandle() const = 0;
  const std::string& Name() const { return NameText; }

  // Written by every call that reaches the OS; read it right after your own call.
  std::atomic<os2::APIRET> Status{0};

 protected:
  // Keeps the name as a short string and returns it NUL-terminated for the OS.
  const char* SetName(const std::string& name);
  os2::APIRET Store(os2::APIRET code) {
    Status.store(code, std::memory_order_relaxed);
    return code;
  }

 private:
  std::string NameText;
};

class TEventSem : public TSemaphore {
 public:
  TEventSem() = default;
  ~TEventSem() override;

  os2::APIRET Create(const std::string& name, os2::ULONG attr, bool state);
  os2::APIRET Open(const std::string& name);
  os2::APIRET Post();
  os2::APIRET Reset();
  os2::APIRET Wait(os2::ULONG timeout);
  // The post count; the code goes to Status.
  os2::ULONG Query();
  os2::ULONG GetHandle() const override { return Handle; }

  os2::HEV Handle = 0;
};

class TMutexSem : public TSemaphore {
 public:
  TMutexSem() = default;
  ~TMutexSem() override;

  os2::APIRET Create(const std::string& name, os2::ULONG attr, bool state);
  os2::APIRET Open(const std::string& name);
  os2::APIRET Request(os2::ULONG timeout);
  os2::APIRET Release();
  // The request count; the owner ids are discarded.
  os2::ULONG Query();
  os2::ULONG GetHandle() const override { return Handle; }

  os2::HMTX Handle = 0;
};

class TMuxWaitSem : public TSemaphore {
 public:
  TMuxWaitSem() = default;
  ~TMuxWaitSem() override;

  // A muxwait starts with exactly one member; the member must stay open while it is used.
  os2::APIRET Create(const std::string& name, const TSemaphore& sem, os2::ULONG user, os2::ULONG attr);
  os2::APIRET Open(const std::string& name);
  os2::APIRET Add(const TSemaphore& sem, os2::ULONG user);
  os2::APIRET Delete(const TSemaphore& sem);
  // The user value of the member that ended the wait; meaningful only when Status is 0.
  os2::ULONG Wait(os2::ULONG timeout);
  // A muxwait is never a member of another muxwait nor tied to a queue.
  os2::ULONG GetHandle() const override { return 0; }

  os2::HMUX Handle = 0;
};
