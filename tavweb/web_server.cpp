// The access handler answers a GET or HEAD once the request is in (a body is dropped), and
// any other method with 405 as soon as its headers are in (its body is left unread; the
// library then closes the connection).

#include "tavweb/web_server.h"

#include <microhttpd.h>

#include <string>

#include "tavweb/routes.h"
#include "tavweb/url_unescape.h"

namespace {

// The headers every answer has: nothing of the page may be framed, sniffed, cached or run
// from elsewhere.
void AddCommonHeaders(MHD_Response* response, bool cacheable) {
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "X-Frame-Options", "DENY");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(response, "Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                          "connect-src 'self'; img-src 'self'; form-action 'self'; frame-ancestors 'none'");
  MHD_add_response_header(response, "Cache-Control", cacheable ? "max-age=300" : "no-store");
}

MHD_Result Answer(void* context, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char*, size_t* uploadSize, void** state) {
  const std::string verb = method;
  const bool served = verb == "GET" || verb == "HEAD";
  // The first call comes with the headers alone: a GET or HEAD is answered at the last
  // call, once any body is past; another method at once.
  static int headersSeen = 0;
  const bool first = *state == nullptr;
  *state = &headersSeen;
  if (served && (first || *uploadSize != 0)) {
    *uploadSize = 0;
    return MHD_YES;
  }
  *uploadSize = 0;
  const TWebOptions& options = *static_cast<const TWebOptions*>(context);
  const char* event = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "event");
  const TWebResponse answer = Route(options, method, url, event != nullptr ? event : "");
  MHD_Response* response =
      MHD_create_response_from_buffer(answer.Body.size(), const_cast<char*>(answer.Body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.ContentType.c_str());
  for (const auto& [name, value] : answer.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  const std::string path = url;
  AddCommonHeaders(response, answer.Status == 200 && (path == "/style.css" || path == "/refresh.js"));
  const MHD_Result queued = MHD_queue_response(connection, answer.Status, response);
  MHD_destroy_response(response);
  return queued;
}

size_t Unescape(void*, MHD_Connection*, char* text) { return UnescapeUrl(text); }

}  // namespace

TWebServer::TWebServer(const TWebOptions& options, int listenSocket, unsigned connectionLimit) : Options(options) {
  Daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD, 0, nullptr, nullptr, &Answer, const_cast<TWebOptions*>(&Options),
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listenSocket), MHD_OPTION_CONNECTION_LIMIT, connectionLimit,
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_UNESCAPE_CALLBACK, &Unescape, nullptr, MHD_OPTION_END);
}

TWebServer::~TWebServer() { Stop(); }

void TWebServer::Stop() {
  if (Daemon != nullptr) MHD_stop_daemon(Daemon);
  Daemon = nullptr;
}
