#pragma once
// The two encodings the daemon writes its own texts in, and how a text is counted in each:
// the limit of a short string is 255 characters, and a character of UTF-8 may take up to
// four bytes. Used by the formatter, the log line and the catalogue.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/output_settings.h"

// Length of the well-formed UTF-8 sequence that starts at text[at] (a lead byte followed
// by its continuation bytes), 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Code page 866 has one byte per character. In UTF-8 a well-formed sequence is one
// character, and any other byte (user text in another code page) one of its own, so a
// cut never splits a sequence and foreign bytes count as they did before.
std::size_t CharacterCount(std::string_view text, TEncoding encoding);
// The first count characters of text (all of it when it has fewer).
std::string_view FirstCharacters(std::string_view text, std::size_t count, TEncoding encoding);
// The last count characters of text (all of it when it has fewer).
std::string_view LastCharacters(std::string_view text, std::size_t count, TEncoding encoding);

// UTF-8 text as code page 866 bytes; characters the code page lacks become '?'.
std::string ToCp866(std::string_view utf8);
// Code page 866 bytes as UTF-8; each of the 256 bytes is a character of its own.
std::string FromCp866(std::string_view cp866);
