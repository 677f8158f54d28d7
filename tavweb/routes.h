#pragma once
// What each request gets, apart from the HTTP library: GET and HEAD only (405 otherwise),
// "/" the page, "/status.json", "/metrics" (the daemon's metrics file as it is), the page's
// style sheet and script, and 404 for every other path. Nothing is looked up on disk by
// the request's path.

#include <string>
#include <vector>

#include "tavweb/web_options.h"

struct TWebResponse {
  unsigned Status = 200;
  std::string ContentType;
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;  // besides the common ones
};

// path: the request's path, already percent-decoded, without its query; event: the value
// of the query's "event", empty when none.
TWebResponse Route(const TWebOptions& options, const std::string& method, const std::string& path,
                   const std::string& event);
