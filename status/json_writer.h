#pragma once
// A small writer of one JSON document: objects, arrays, keys and values, commas placed by
// the writer, strings escaped. Text that is not UTF-8 (the events file may be written in
// code page 866, the daemon's own) is taken as code page 866.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TJsonWriter {
 public:
  TJsonWriter& BeginObject();
  TJsonWriter& EndObject();
  TJsonWriter& BeginArray();
  TJsonWriter& EndArray();
  // The key of the next value inside an object.
  TJsonWriter& Key(std::string_view name);
  TJsonWriter& String(std::string_view text);
  TJsonWriter& Number(std::int64_t value);
  TJsonWriter& Bool(bool value);
  TJsonWriter& Null();

  // The document so far; complete once every object and array is ended.
  const std::string& Text() const { return Out; }

 private:
  void BeforeValue();

  std::string Out;
  // One entry per open object or array: whether it holds a value yet.
  std::vector<bool> Open;
  bool AfterKey = false;
};

// The JSON string literal of a text, quotes included.
std::string JsonString(std::string_view text);
// The text in UTF-8: as it is when it is UTF-8, else taken as code page 866.
std::string AsUtf8(std::string_view text);
