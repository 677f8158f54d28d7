// The first error of a reading, and the read failure of the text taking precedence over
// whatever the readers made of the text's early end.

#include "config/read_state.h"

#include <string>

bool TReadState::Fail(errType kind, std::string_view text) {
  if (Stopped()) return false;
  Error = TReadError{TReadError::TKind::Syntax, kind, std::string(text), Text.LineNumber(), os2::NO_ERROR, {}};
  return false;
}

bool TReadState::Stopped() {
  if (Error) return true;
  const os2::APIRET failure = Text.ReadFailure();
  if (failure == os2::NO_ERROR) return false;
  Error = TReadError{TReadError::TKind::CannotRead, errNoEvent, {}, 0, failure, "cannot be read"};
  return true;
}
