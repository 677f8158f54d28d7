// Post marks. A muxwait that sees a band's `done` move on finds the posted bit set, since
// `done` moves on only after it; `begun` tells it that a post is still under way (or that
// its poster died half way), so that it keeps looking at that band.

#include "platform/sem_post_marks.h"

#include "platform/sem_futex.h"

namespace os2::sem {

void BeginPostMark(Namespace& ns, std::uint32_t object) {
  ns.table.header().bands[BandOf(object)].begun.fetch_add(1, std::memory_order_seq_cst);
}

bool EndPostMark(Namespace& ns, std::uint32_t object) {
  Header& header = ns.table.header();
  header.bands[BandOf(object)].done.fetch_add(1, std::memory_order_seq_cst);
  // A muxwait sets the sleepers bit before it looks at the bands, so either it sees the
  // band move on, or this addition sees its bit.
  return (header.zones[ZoneOf(object)].fetch_add(1, std::memory_order_seq_cst) & kZoneSleepers) != 0;
}

void WakeZone(Namespace& ns, std::uint32_t object) {
  Word& zone = ns.table.header().zones[ZoneOf(object)];
  // A muxwait that sets the bit again meanwhile sleeps on a word that differs from what it
  // announced, so it looks again at once: the bit is never lost for a sleeper.
  zone.fetch_and(~kZoneSleepers, std::memory_order_seq_cst);
  FutexWakeAll(zone);
}

}  // namespace os2::sem
