// The JSON writer: commas and nesting, and strings escaped so that any text of an events
// file gives valid JSON (code page 866 bytes become UTF-8).

#include "status/json_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, PlacesCommasBetweenValuesAtEveryLevel) {
  TJsonWriter json;
  json.BeginObject();
  json.Key("a").Number(-1);
  json.Key("b").BeginArray().String("x").Null().Bool(true).BeginObject().EndObject().BeginArray().EndArray().EndArray();
  json.Key("c").BeginObject().Key("d").Bool(false).Key("e").Number(2).EndObject();
  json.EndObject();
  EXPECT_EQ(json.Text(), R"({"a":-1,"b":["x",null,true,{},[]],"c":{"d":false,"e":2}})");
}

TEST(JsonWriter, EscapesStrings) {
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\SEM32\\GO", R"("say \"hi\" \\SEM32\\GO")"},
      {"a\tb\nc\rd\be\ff", R"("a\tb\nc\rd\be\ff")"},
      {std::string("nul\0x\x1f\x7f", 7), R"("nul\u0000x\u001f\u007f")"},
      {"Привет, ёж €", "\"Привет, ёж €\""},                // UTF-8 stays
      // A text that is no UTF-8 is code page 866, even where some of its bytes look like UTF-8.
      {"\x8F\xE0\xA8\xA2\xA5\xE2", "\"Привет\""},
      {"\xC0\xAF", "\"└п\""},  // an overlong form is no UTF-8
      {"\xD0", "\"╨\""},        // nor a sequence cut off
      {"\xED\xA0\x80", "\"эаА\""},       // nor a surrogate
      {"\xFF\xFC\xF8", "\"\u00A0№°\""},  // the signs of the code page's last row
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.literal) << c.text;
}

}  // namespace
