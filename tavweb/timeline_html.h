#pragma once
// The timeline picture of the next 24 hours or 7 days: one row per time event, an SVG
// bar whose x is the real minute from the timeline's start, with a mark at each start,
// the lateness window after each due minute, and a cross at each run it will skip; the
// hours (or days) above, as labels placed in percent of the span. A mark closer than
// span/720 minutes to the one drawn before it is left out, and windows closer than that
// are drawn as one: a screen could not tell them apart. The picture's data-from is the
// local minute its 0 stands for.

#include <cstdint>
#include <string>

#include "status/check.h"

// span: minutes shown from the timeline's start (1440, 10080).
std::string TimelineHtml(const TCheckReport& report, const TTimeline& timeline, std::int64_t span);
