#pragma once
// The marks that every post of an event semaphore leaves in its band and zone (see
// sem_table.h), for the muxwaits of many members. Internal to platform/.

#include <cstdint>

#include "platform/namespace.h"

namespace os2::sem {

inline std::uint32_t BandOf(std::uint32_t object) { return object >> kBandShift; }
inline std::uint32_t ZoneOf(std::uint32_t object) { return object >> kZoneShift; }

// A poster of an event that a wide muxwait holds, under its event's lock: BeginPostMark
// before the posted bit is set, EndPostMark after. EndPostMark answers true when a muxwait
// sleeps on the zone: the poster then calls WakeZone, after the event's lock is released.
void BeginPostMark(Namespace& ns, std::uint32_t object);
bool EndPostMark(Namespace& ns, std::uint32_t object);
void WakeZone(Namespace& ns, std::uint32_t object);

}  // namespace os2::sem
