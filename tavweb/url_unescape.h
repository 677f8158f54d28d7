#pragma once
// The decoding of %HH in a request's path and query, in place, as the HTTP library asks
// for it: every sequence but %00, which stays as it is written, so that "/status.json%00"
// is no "/status.json" cut at a zero byte but a path of its own (which is not found).

#include <cstddef>

// Returns the length of the decoded text, which ends with a zero byte.
std::size_t UnescapeUrl(char* text);
