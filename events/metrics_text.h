#pragma once
// The text exposition format that Prometheus and node_exporter's textfile collector read:
// a family is its HELP and TYPE lines and then its samples.

#include <string>
#include <string_view>

// value escaped for a label: backslash, double quote and line feed get a backslash.
std::string EscapeLabelValue(std::string_view value);
// A sample's value: whole numbers without a fraction, others with millisecond digits.
std::string SampleValue(double value);

// Builds the text one family at a time.
class TMetricsText {
 public:
  // type: counter or gauge. help goes out as it is (it holds no backslash nor line feed).
  void Family(std::string_view name, std::string_view type, std::string_view help);
  // A sample of the family begun last; labels is the text between the braces, or empty.
  void Sample(std::string_view name, std::string_view labels, double value);
  const std::string& Text() const { return Out; }

 private:
  std::string Out;
};
