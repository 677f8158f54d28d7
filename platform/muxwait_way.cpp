// The choice of how a muxwait wait sleeps.

#include "platform/muxwait_way.h"

#include "platform/muxwait_wide.h"
#include "platform/os2.h"
#include "platform/sem_futex.h"

namespace os2::sem {

Way WayOf(const MuxPart& mux) {
  if (WideApplies(mux)) return Way::Marks;
  const bool events = mux.memberKind.load() == static_cast<std::uint32_t>(Kind::Event);
  const bool vectored = (mux.attr.load() & DCMW_NO_FUTEX_WAITV) == 0 && KernelHasFutexWaitv();
  // One word more than the members: the edit word.
  if (events && vectored && mux.count.load() < kMostWatchedWords) return Way::MemberWords;
  return Way::Posts;
}

}  // namespace os2::sem
