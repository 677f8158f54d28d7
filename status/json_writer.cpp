// The JSON writer and its string escaping.

#include "status/json_writer.h"

#include "log/messages.h"

namespace {

// Length of the well-formed UTF-8 sequence at text[at] (overlong forms, surrogates and
// values beyond U+10FFFF are not), 0 when none starts there.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the
  // comparisons below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin an overlong form, so the overlong
  // test below needs no case for two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // Has to come before the loop, which would otherwise read past the end of a text cut off in
  // mid-sequence.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 starts with 3, and 3 * 64 + 0x29 gives 0xE9.
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    return;
  }
  out += static_cast<char>(c);
}

// One bad byte rejects the whole text; an empty text passes.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

// Code page 866 bytes may happen to form UTF-8 here and there; a text is one or the other.
std::string AsUtf8(std::string_view text) { return IsUtf8(text) ? std::string(text) : FromCp866(text); }

std::string JsonString(std::string_view text) {
  // Converted before escaping, so the output is UTF-8 whichever encoding came in.
  const std::string utf8 = AsUtf8(text);
  std::string out = "\"";
  for (const char c : utf8) AppendEscaped(out, static_cast<unsigned char>(c));
  out += '"';
  return out;
}

// Open has one flag per open object or array, telling whether it already holds something. For
// {"a":1,"b":2} the key "a" sets the flag, the value 1 clears AfterKey and adds no comma, and the
// key "b" finds the flag set and puts the comma.
void TJsonWriter::BeforeValue() {
  if (AfterKey) {
    AfterKey = false;
    return;
  }
  if (!Open.empty()) {
    if (Open.back()) Out += ',';
    Open.back() = true;
  }
}

TJsonWriter& TJsonWriter::BeginObject() {
  BeforeValue();
  Out += '{';
  // Pushed after BeforeValue, which has to mark the enclosing level, not the new one.
  Open.push_back(false);
  return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
  Out += '}';
  // Needs a matching Begin call: popping an empty Open is undefined, and the writer does not check
  // that the kinds agree.
  Open.pop_back();
  return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
  BeforeValue();
  Out += '[';
  Open.push_back(false);
  return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
  Out += ']';
  Open.pop_back();
  return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name) {
  BeforeValue();
  Out += JsonString(name);
  Out += ':';
  // Set only after BeforeValue has dealt with the comma before the key; it keeps the next value
  // from getting one after the colon.
  AfterKey = true;
  return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view text) {
  BeforeValue();
  Out += JsonString(text);
  return *this;
}

TJsonWriter& TJsonWriter::Number(std::int64_t value) {
  BeforeValue();
  Out += std::to_string(value);
  return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
  BeforeValue();
  Out += value ? "true" : "false";
  return *this;
}

TJsonWriter& TJsonWriter::Null() {
  BeforeValue();
  Out += "null";
  return *this;
}
