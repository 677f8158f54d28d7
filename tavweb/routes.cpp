// The routes, each a small function.

#include "tavweb/routes.h"

#include "tavweb/file_end.h"
#include "tavweb/page_assets.h"
#include "tavweb/page_data.h"
#include "tavweb/page_html.h"
#include "tavweb/status_json.h"

namespace {

// The daemon rewrites the file whole; a file far larger is no metrics file of it.
constexpr std::size_t kMostMetricsBytes = 4 * 1024 * 1024;

// The body gets its line feed here, so callers pass the text without one.
TWebResponse Text(unsigned status, const std::string& body) { return {status, "text/plain; charset=utf-8", body + "\n", {}}; }

// Tells two failures apart: 404 when no metrics file is configured, 503 when one is configured but
// cannot be served now.
TWebResponse Metrics(const TWebOptions& options) {
  if (!options.Metrics) {
    return Text(404, "No metrics file: the daemon writes one with TARVONEL_METRICS=PATH; give tavweb the same "
                     "variable or --metrics PATH.");
  }
  // Asking for one byte beyond the limit makes an oversized file show itself: 4194304 bytes pass,
  // 4194305 do not, and memory stays bounded either way.
  const TFileEnd file = ReadFileEnd(*options.Metrics, kMostMetricsBytes + 1);
  if (!file.Error.empty()) {
    return Text(503, "The metrics file " + *options.Metrics + " cannot be read: " + file.Error +
                         (file.NotFound ? " (the daemon writes it once it runs)" : ""));
  }
  // Bytes that do not begin at the file's start are only its tail, which would be served as if it
  // were the whole, so they are refused too.
  if (file.Bytes.size() > kMostMetricsBytes || !file.FromStart) {
    return Text(503, "The metrics file " + *options.Metrics + " is larger than " + std::to_string(kMostMetricsBytes) + " bytes.");
  }
  return {200, "text/plain; version=0.0.4; charset=utf-8", file.Bytes, {}};
}

}  // namespace

// The method is checked before the path, so a POST to an unknown path gets 405, not 404. HEAD gets
// the same response as GET, body included.
TWebResponse Route(const TWebOptions& options, const std::string& method, const std::string& path,
                   const std::string& event) {
  if (method != "GET" && method != "HEAD") {
    TWebResponse response = Text(405, "Only GET and HEAD: this page changes nothing.");
    // HTTP requires a 405 response to name the allowed methods in this header.
    response.Headers.push_back({"Allow", "GET, HEAD"});
    return response;
  }
  if (path == "/") return {200, "text/html; charset=utf-8", PageHtml(GatherPage(options, event)), {}};
  if (path == "/status.json") return {200, "application/json", StatusJson(GatherPage(options, event)), {}};
  if (path == "/metrics") return Metrics(options);
  if (path == "/style.css") return {200, "text/css; charset=utf-8", std::string(kStyleCss), {}};
  if (path == "/refresh.js") return {200, "text/javascript; charset=utf-8", std::string(kRefreshJs), {}};
  return Text(404, "Not found. The page is at /, its data at /status.json, the metrics at /metrics.");
}
