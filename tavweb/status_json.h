#pragma once
// /status.json: the object tavcheck --status --json writes, with the members the page's
// refresh needs besides: generated_at, filter, recent_runs (the history's latest runs, of
// the filtered event) and log (the end of the log file), each null when there is none.

#include <string>

#include "tavweb/page_data.h"

std::string StatusJson(const TPageData& data);
