// LoadEvents: one event definition after another, as the events file is read, up to its
// end or its first error.

#include "config/load_events.h"

#include <string>

#include "config/event_reader.h"
#include "config/read_state.h"
#include "log/log.h"

TReadResult ReadEvents(TEventsText& text, const TReadOptions& options) {
  TReadState state(text, options);
  auto list = std::make_unique<TEventList>();
  while (!text.AtEnd()) {
    if (!ReadEvent(state, *list)) return {nullptr, std::move(state.Error)};
  }
  if (state.Stopped()) return {nullptr, std::move(state.Error)};
  return {std::move(list), std::nullopt};
}

TReadResult LoadEvents(const std::string& name, const TReadOptions& options) {
  LogMessage(str_ReadingConfiguration);
  TEventsText::TOpenFailure failure;
  const std::unique_ptr<TEventsText> text = TEventsText::TryOpen(name, failure);
  if (text == nullptr) {
    return {nullptr, TReadError{TReadError::TKind::CannotRead, errNoEvent, {}, 0, failure.Code, failure.Why}};
  }
  TReadResult result = ReadEvents(*text, options);
  if (result.Events) LogMessage(str_ConfigurationRead);
  return result;
}
