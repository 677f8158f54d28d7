// Reading the events file through the daemon's reader: its line listener gives the
// sources, its result the events or the error, which is told in the daemon's words.

#include "status/checked_file.h"

#include <utility>

#include "base/output_settings.h"
#include "base/text.h"
#include "config/events_text.h"
#include "config/load_events.h"
#include "config/read_options.h"
#include "log/log.h"

namespace {

// Reads an events file once and returns the events together with the lines they came from.
// CheckEventsFile makes the clock and the last-run store first, because ReadEvents builds the
// events with them, and passes a recorder that copies each header, command and REXX line as the
// reader reports it. The outcome is the events with their sources, a syntax error put into words,
// or a read error; after either error both events and sources are empty.
TSourceLine SourceLine(const TReadLine& line) {
  return TSourceLine{line.Number, std::string(line.Raw), std::string(line.Cleaned)};
}

// Relies on the reader's order: a header comes before its commands and a command before its REXX
// lines. Each call adds to the last entry, and back() on an empty vector is undefined.
class TSourceRecorder : public TReadListener {
 public:
  explicit TSourceRecorder(std::vector<TEventSource>& sources) : Sources(sources) {}

  void HeaderRead(const TReadLine& line, std::string_view typeWord, std::string_view arguments) override {
    Sources.push_back(TEventSource{SourceLine(line), std::string(typeWord), std::string(arguments), {}});
  }
  void CommandRead(const TReadLine& line) override {
    TCommandSource command{SourceLine(line), {}, std::string(line.Cleaned), {}};
    // Operand starts as the whole cleaned line and gives up its first word: "exec touch x" leaves
    // "touch x" there, and the keyword becomes EXEC.
    GetWord(command.Keyword, command.Operand);
    command.Keyword = UpperCase(command.Keyword);
    Sources.back().Commands.push_back(std::move(command));
  }
  void RexxLineRead(const TReadLine& line) override {
    Sources.back().Commands.back().Rexx.push_back(SourceLine(line));
  }

 private:
  std::vector<TEventSource>& Sources;
};

// The syntax error in the daemon's words, as its str_SyntaxError line says it.
TSyntaxError SyntaxErrorOf(const TReadError& read) {
  const TArg errorArgs[] = {TArg(read.Text)};
  // The cells refer to the error text, which lives as long as they do.
  const TCatalogueText error = ErrorArgument(read.Error, errorArgs);
  const TArg args[] = {TArg(error), read.Line};
  // Formats the message anew for each encoding from the same arguments, so neither text is
  // converted from the other.
  const auto text = [&](TEncoding encoding) {
    return FormatText(MessageText(str_SyntaxError, Language, encoding), args, encoding);
  };
  return TSyntaxError{read.Line, text(ScreenForm.Encoding), text(encUtf8)};
}

}  // namespace

TCheckedFile CheckEventsFile(const std::string& name, const os2::DATETIME& startedAt, const std::string& lastRunName) {
  TCheckedFile checked;
  checked.Name = name;
  // Held by pointer, so the objects handed to ReadEvents keep their addresses when the result is
  // moved to the caller.
  checked.Clock = std::make_unique<TSimulatedClock>(startedAt);
  checked.LastRuns = std::make_unique<TLastRunCopyStore>(lastRunName);
  TEventsText::TOpenFailure failure;
  const std::unique_ptr<TEventsText> text = TEventsText::TryOpen(name, failure);
  if (text == nullptr) {
    checked.ReadError = failure.Code;
    checked.ReadWhy = failure.Why;
    return checked;
  }
  TSourceRecorder recorder(checked.Sources);
  TReadResult read = ReadEvents(*text, TReadOptions{.Listener = &recorder,
                                                    .NamedObjects = TNamedObjects::NotMade,
                                                    .Clock = *checked.Clock,
                                                    .LastRuns = *checked.LastRuns});
  if (!read.Error) {
    checked.Events = std::move(read.Events);
    return checked;
  }
  // The recorder may already hold the events before the error. Without Events they would match
  // nothing, and the two must agree entry by entry.
  checked.Sources.clear();
  if (read.Error->Kind == TReadError::TKind::Syntax) {
    checked.Error = SyntaxErrorOf(*read.Error);
  } else {
    // Reading can also fail after the file was opened; it is then reported in the same fields as a
    // failed open.
    checked.ReadError = read.Error->Code;
    checked.ReadWhy = read.Error->Why;
  }
  return checked;
}
