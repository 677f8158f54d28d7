// Post marks. A muxwait that sees a band's `done` move on finds the posted bit set, since
// `done` moves on only after it; `begun` tells it that a post is still under way (or that
// its poster died half way), so that it keeps looking at that band.
//
// Every access here is seq_cst: the sleeper and the poster each write one word and then
// read the other (the sleeper sets kMarkSleepers, then reads the bands; the poster moves
// `done`, then reads the marks word), and only a single total order guarantees that one of
// them sees the other's write. The band marks only ever move on, so a wrap-around of a
// counter looks like one more post: an extra look, never a missed one.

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
  return (header.marks.fetch_add(1, std::memory_order_seq_cst) & kMarkSleepers) != 0;
}

void WakeMarkSleepers(Namespace& ns) {
  Word& marks = ns.table.header().marks;
  // A muxwait that sets the bit again meanwhile sleeps on a word that differs from what it
  // announced, so it looks again at once: the bit is never lost for a sleeper.
  marks.fetch_and(~kMarkSleepers, std::memory_order_seq_cst);
  FutexWakeAll(marks);
}

void MoveMarksOn(Namespace& ns) {
  if ((ns.table.header().marks.fetch_add(1, std::memory_order_seq_cst) & kMarkSleepers) != 0) WakeMarkSleepers(ns);
}

}  // namespace os2::sem
