#pragma once
// The whole page, rendered on the server, so that it shows everything without JavaScript:
// the daemon's state, the timelines of the next 24 hours and 7 days, what runs now, the
// events with their explanations and last runs, the latest runs of the history (of one
// event with ?event=NAME), and the log's end. refresh.js re-renders the same sections from
// /status.json in place; both give each section the same id.

#include <string>

#include "tavweb/page_data.h"

std::string PageHtml(const TPageData& data);
// A text as a value in a URL's query: every byte but letters, digits and -_.~ as %XX.
std::string UrlQueryValue(const std::string& text);
