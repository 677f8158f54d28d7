// The semaphore objects: one platform call per operation.

#include "os/semaphore.h"

using namespace os2;

namespace {
// Turns each operation into one platform call and passes its code through Store, which records it
// in Status and hands it back. Create and Open keep the name and then fill Handle. The destructors
// close only a non-zero handle, so an object whose Create failed closes nothing. The Query methods
// and the muxwait's Wait return a value in place of a code, so their callers have to look at
// Status.
constexpr std::size_t kShortString = 255;
}

const char* TSemaphore::SetName(const std::string& name) {
  // Names that differ only after character 255 become the same name. The returned pointer refers
  // to NameText and holds only until the next SetName.
  NameText = name.substr(0, kShortString);
  return NameText.c_str();
}

TEventSem::~TEventSem() {
  if (Handle != 0) DosCloseEventSem(Handle);
}

APIRET TEventSem::Create(const std::string& name, ULONG attr, bool state) {
  return Store(DosCreateEventSem(SetName(name), &Handle, attr, state ? 1 : 0));
}

APIRET TEventSem::Open(const std::string& name) {
  return Store(DosOpenEventSem(SetName(name), &Handle));
}

APIRET TEventSem::Post() { return Store(DosPostEventSem(Handle)); }

APIRET TEventSem::Reset() {
  ULONG count = 0;
  return Store(DosResetEventSem(Handle, &count));
}

APIRET TEventSem::Wait(ULONG timeout) { return Store(DosWaitEventSem(Handle, timeout)); }

ULONG TEventSem::Query() {
  // A result of 0 may be a real count or a failed query; Status tells which.
  ULONG count = 0;
  Store(DosQueryEventSem(Handle, &count));
  return count;
}

TMutexSem::~TMutexSem() {
  if (Handle != 0) DosCloseMutexSem(Handle);
}

APIRET TMutexSem::Create(const std::string& name, ULONG attr, bool state) {
  return Store(DosCreateMutexSem(SetName(name), &Handle, attr, state ? 1 : 0));
}

APIRET TMutexSem::Open(const std::string& name) {
  return Store(DosOpenMutexSem(SetName(name), &Handle));
}

APIRET TMutexSem::Request(ULONG timeout) { return Store(DosRequestMutexSem(Handle, timeout)); }

APIRET TMutexSem::Release() { return Store(DosReleaseMutexSem(Handle)); }

ULONG TMutexSem::Query() {
  PID pid = 0;
  TID tid = 0;
  ULONG count = 0;
  Store(DosQueryMutexSem(Handle, &pid, &tid, &count));
  return count;
}

TMuxWaitSem::~TMuxWaitSem() {
  if (Handle != 0) DosCloseMuxWaitSem(Handle);
}

APIRET TMuxWaitSem::Create(const std::string& name, const TSemaphore& sem, ULONG user, ULONG attr) {
  // The member is entered by its handle, so sem must have been created or opened before this call.
  const SEMRECORD record{sem.GetHandle(), user};
  return Store(DosCreateMuxWaitSem(SetName(name), &Handle, 1, &record, attr));
}

APIRET TMuxWaitSem::Open(const std::string& name) {
  return Store(DosOpenMuxWaitSem(SetName(name), &Handle));
}

APIRET TMuxWaitSem::Add(const TSemaphore& sem, ULONG user) {
  const SEMRECORD record{sem.GetHandle(), user};
  return Store(DosAddMuxWaitSem(Handle, &record));
}

APIRET TMuxWaitSem::Delete(const TSemaphore& sem) {
  // The member is found by its handle; its user value plays no part.
  return Store(DosDeleteMuxWaitSem(Handle, sem.GetHandle()));
}

ULONG TMuxWaitSem::Wait(ULONG timeout) {
  ULONG user = 0;
  Store(DosWaitMuxWaitSem(Handle, timeout, &user));
  return user;
}
