// LoadEvents: the whole events file into memory, then one event definition after another.

#include "config/load_events.h"

#include <string>

#include "config/event_reader.h"
#include "config/line_reader.h"
#include "log/log.h"
#include "platform/os2.h"

namespace {

// One line on standard error naming the file, then the end with the system's error number.
[[noreturn]] void CannotRead(const std::string& name, os2::APIRET rc) {
  const std::string line = "tarvonel: cannot read the events file \"" + name + "\" (error " + std::to_string(rc) + ")\n";
  os2::DosPutMessage(2, static_cast<os2::ULONG>(line.size()), line.data());
  EndOnConfigFailure(static_cast<int>(rc));
}

}  // namespace

std::unique_ptr<TEventList> ReadEvents(TEventsText& text) {
  auto list = std::make_unique<TEventList>();
  while (!text.AtEnd()) ReadEvent(text, *list);
  return list;
}

os2::APIRET ReadEventsFile(const std::string& name, std::string& content) {
  os2::FileBytes bytes{};
  const os2::APIRET rc = os2::ReadWholeFile(name.c_str(), &bytes);
  content.clear();
  if (bytes.data != nullptr) {
    content.assign(reinterpret_cast<const char*>(bytes.data), bytes.length);
    os2::DosFreeMem(bytes.data);
  }
  return rc;
}

std::unique_ptr<TEventList> LoadEvents(const std::string& name) {
  LogMessage(str_ReadingConfiguration);
  std::string content;
  const os2::APIRET rc = ReadEventsFile(name, content);
  if (rc != os2::NO_ERROR) CannotRead(name, rc);
  TEventsText text(std::move(content));
  auto list = ReadEvents(text);
  LogMessage(str_ConfigurationRead);
  return list;
}
