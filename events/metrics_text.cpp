// The text exposition format: escaping, numbers, families.

#include "events/metrics_text.h"

#include <cmath>
#include <cstdio>

// Builds metric text by appending to one string: Family writes two header lines, then Sample adds
// a line with its value formatted by SampleValue. Sample inserts labels unchanged, so label values
// must go through EscapeLabelValue first.
std::string EscapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string SampleValue(double value) {
  char buffer[64];
  // 2.0 becomes "2", 0.25 becomes "0.250", and 0.0004 rounds to "0.000".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
  }
  return buffer;
}

void TMetricsText::Family(std::string_view name, std::string_view type, std::string_view help) {
  Out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  Out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void TMetricsText::Sample(std::string_view name, std::string_view labels, double value) {
  Out.append(name);
  // Without labels the braces go too, leaving the name, a space and the value.
  if (!labels.empty()) Out.append("{").append(labels).append("}");
  Out.append(" ").append(SampleValue(value)).append("\n");
}
