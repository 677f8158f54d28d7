// LoadEvents: one event definition after another, as the events file is read.

#include "config/load_events.h"

#include <string>

#include "config/event_reader.h"
#include "log/log.h"

std::unique_ptr<TEventList> ReadEvents(TEventsText& text) {
  auto list = std::make_unique<TEventList>();
  while (!text.AtEnd()) ReadEvent(text, *list);
  return list;
}

std::unique_ptr<TEventList> LoadEvents(const std::string& name) {
  LogMessage(str_ReadingConfiguration);
  // The file is closed again at the end of this statement.
  auto list = ReadEvents(*TEventsText::Open(name));
  LogMessage(str_ConfigurationRead);
  return list;
}
