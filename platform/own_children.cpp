// The daemon's own children, as the orphan reaper must know them.

#include "platform/own_children.h"

#include <sys/wait.h>

#include <condition_variable>
#include <unordered_set>

#include "platform/no_destructor.h"
#include "platform/thread_annotations.h"

namespace os2::internal {

namespace {

class TOwnChildren {
 public:
  void BeginStart() EXCLUDES(Lock) {
    TLock guard(Lock);
    while (Deciding) guard.Wait(Changed);
    ++Starting;
  }

  void EndStart(pid_t pid) EXCLUDES(Lock) {
    TLock guard(Lock);
    if (pid > 0) Own.insert(pid);
    if (--Starting == 0) Changed.notify_all();
  }

  void Forget(pid_t pid) EXCLUDES(Lock) {
    TLock guard(Lock);
    Own.erase(pid);
  }

  void ReapOrphans(const std::vector<pid_t>& children) EXCLUDES(Lock) {
    TLock guard(Lock);
    while (Deciding) guard.Wait(Changed);
    Deciding = true;
    while (Starting > 0) guard.Wait(Changed);
    for (pid_t child : children) {
      if (Own.count(child) != 0) continue;
      // Only this pid, and only if it has ended: a handed-over process that still runs is
      // taken when it ends.
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG);
    }
    Deciding = false;
    Changed.notify_all();
  }

 private:
  TMutex Lock;
  std::condition_variable Changed;
  int Starting GUARDED_BY(Lock) = 0;   // starts announced and not yet ended
  bool Deciding GUARDED_BY(Lock) = false;  // the reaper sorts the children out
  std::unordered_set<pid_t> Own GUARDED_BY(Lock);
};

NoDestructor<TOwnChildren> Children;

}  // namespace

void BeginStart() { Children->BeginStart(); }
void EndStart(pid_t pid) { Children->EndStart(pid); }
void Forget(pid_t pid) { Children->Forget(pid); }
void ReapOrphans(const std::vector<pid_t>& children) { Children->ReapOrphans(children); }

}  // namespace os2::internal
