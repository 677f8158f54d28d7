#pragma once
// The end of a regular file read through the platform, read-only and without a lock: the
// log's last lines, the metrics file. A FIFO or a device is refused, as it may never end.

#include <cstddef>
#include <string>

struct TFileEnd {
  std::string Error;      // "file not found (error 2)", "is not a regular file", ...; empty: read
  bool NotFound = false;  // the file does not exist
  std::string Bytes;      // its last bytes
  bool FromStart = false; // Bytes is the whole file
};

TFileEnd ReadFileEnd(const std::string& path, std::size_t most);
