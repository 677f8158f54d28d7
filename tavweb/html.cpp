// Escaping after the text is UTF-8, so that no code page 866 byte is taken for markup.

#include "tavweb/html.h"

#include "status/json_writer.h"

std::string Html(std::string_view text) {
  std::string out;
  for (const char c : AsUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}
