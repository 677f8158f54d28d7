#pragma once
// The marks that a post of an event semaphore leaves in its band and in the marks word
// (see sem_table.h), for the muxwaits of many members. Internal to platform/.

#include <cstdint>

#include "platform/namespace.h"

namespace os2::sem {

inline std::uint32_t BandOf(std::uint32_t object) { return object >> kBandShift; }

// A poster of an event that a wide muxwait holds, under its event's lock: BeginPostMark
// before the posted bit is set, EndPostMark after. EndPostMark answers true when a muxwait
// sleeps on the marks word: the poster then calls WakeMarkSleepers, after the event's
// lock is released.
void BeginPostMark(Namespace& ns, std::uint32_t object);
bool EndPostMark(Namespace& ns, std::uint32_t object);
void WakeMarkSleepers(Namespace& ns);
// After an edit of a muxwait's list (or its end): the marks word moves on and its sleepers
// wake, so that a wide muxwait looks at its new list at once.
void MoveMarksOn(Namespace& ns);

}  // namespace os2::sem
