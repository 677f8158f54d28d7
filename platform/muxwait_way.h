#pragma once
// How a wait on a muxwait sleeps between two looks at its members. WayOf is the one place
// that chooses, for every wait in every process; each way's waits wake on a post of any
// member, on an edit of the list and on the end of the muxwait. Internal to platform/.

#include "platform/sem_table.h"

namespace os2::sem {

enum class Way {
  // A few event members: one vectored futex wait on their own words and the edit word,
  // so that posts of other semaphores leave the wait asleep.
  MemberWords,
  // Many event members, DCMW_WAIT_ANY: the namespace's marks word, which only posts of the
  // members of such muxwaits move on; a look reads the bands that were posted in
  // (muxwait_wide.h).
  Marks,
  // Mutex members, DCMW_WAIT_ALL of many events, and a few event members where the
  // vectored wait is not to be used (DCMW_NO_FUTEX_WAITV, or a kernel without it): the
  // namespace's post word, woken only by posts of the members' futex bits (PostBit) and
  // by every mutex release and edit; a look reads every member, and a wake-up that
  // changed none of them goes back to sleep without the table lock.
  Posts,
};

// Under the table lock.
Way WayOf(const MuxPart& mux);

}  // namespace os2::sem
