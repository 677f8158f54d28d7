// Compiled by clang with -verify: each use of a lock below either passes the analysis or
// draws exactly the error its comment expects. A lock wrapper whose annotations were
// lost (or a macro that expands to nothing under clang) fails this check.

#include <condition_variable>

#include "platform/namespace.h"
#include "platform/sem_objects.h"
#include "platform/thread_annotations.h"

namespace {

struct TCounter {
  TMutex Lock;
  int Value GUARDED_BY(Lock) = 0;
  std::condition_variable Changed;
};

void AddLocked(TCounter& counter) REQUIRES(counter.Lock) { ++counter.Value; }
void AddAlone(TCounter& counter) EXCLUDES(counter.Lock) {
  TLock hold(counter.Lock);
  ++counter.Value;
}

int ReadWithout(TCounter& counter) {
  return counter.Value;  // expected-error {{reading variable 'Value' requires holding mutex 'counter.Lock'}}
}

int ReadUnder(TCounter& counter) {
  TLock hold(counter.Lock);
  return counter.Value;
}

void WriteAfterUnlock(TCounter& counter) {
  TLock hold(counter.Lock);
  counter.Value = 1;
  hold.Unlock();
  counter.Value = 2;  // expected-error {{writing variable 'Value' requires holding mutex 'counter.Lock' exclusively}}
}

void CallWithout(TCounter& counter) {
  AddLocked(counter);  // expected-error {{calling function 'AddLocked' requires holding mutex 'counter.Lock' exclusively}}
}

void CallUnder(TCounter& counter) {
  TLock hold(counter.Lock);
  AddLocked(counter);
}

void CallHolding(TCounter& counter) {
  TLock hold(counter.Lock);
  AddAlone(counter);  // expected-error {{cannot call function 'AddAlone' while mutex 'counter.Lock' is held}}
}

void WaitUnder(TCounter& counter) {
  TLock hold(counter.Lock);
  while (counter.Value == 0) hold.Wait(counter.Changed);
}

void ReapWithout(os2::sem::Namespace& ns) {
  os2::sem::ReapDead(ns);  // expected-error {{calling function 'ReapDead' requires holding table lock 'ns' exclusively}}
}

void ReapUnder(os2::sem::Namespace& ns) {
  os2::sem::TableLock lock(ns);
  os2::sem::ReapDead(ns);
}

}  // namespace
