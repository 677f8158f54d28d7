#pragma once
// The children that the daemon started itself and that a thread of its own waits for, so
// that the orphan reaper never takes one of them. Internal to platform/.
//
// A child must be known before the reaper can see it: a program that ends at once would
// otherwise be a zombie that nobody has claimed. So a start is announced before the child
// exists (BeginStart), and its pid is added when it does (EndStart). The reaper lists the
// children of the process, then waits until no start is under way (and holds new ones off
// meanwhile) before it decides which of them are its own: any child it listed was made
// before the listing, so its start was announced before that and has ended by now, with
// its pid recorded. New starts wait only for that decision, never for one another.

#include <sys/types.h>

#include <vector>

namespace os2::internal {

// Before the child is made.
void BeginStart();
// Once it is made: its pid, or -1 when none was made.
void EndStart(pid_t pid);
// Once its waiter has reaped it: the pid may name someone else from now on.
void Forget(pid_t pid);
// Reaps each of children (pids of this process's children) that ended and is none of the
// daemon's own. The rest are left alone.
void ReapOrphans(const std::vector<pid_t>& children);

}  // namespace os2::internal
