#pragma once
// The state of one reading of the events file, shared by the readers of headers and
// command blocks: the options, the text, and the first error. A reader that meets an
// error notes it here and returns; its callers return in turn, up to ReadEvents.

#include <optional>
#include <string_view>

#include "config/events_text.h"
#include "config/read_options.h"

struct TReadState {
  TReadState(TEventsText& text, const TReadOptions& options) : Text(text), Options(options) {}

  // Notes a syntax error at the line just read (the first error only counts); false, for
  // the caller to return with. Once the text failed to be read, that failure is the error.
  bool Fail(errType kind, std::string_view text);
  // Whether reading has to stop: an error was noted, or the text failed to be read (then
  // that failure becomes the error).
  bool Stopped();

  TEventsText& Text;
  const TReadOptions& Options;
  std::optional<TReadError> Error;
};
