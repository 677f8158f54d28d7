// Reading the events file through the daemon's reader: its line listener gives the
// sources, its message listener the syntax error's text, and a fatal-error handler that
// throws brings the reader back here instead of ending the process.

#include "tavcheck/checked_file.h"

#include <utility>

#include "base/fatal_handler.h"
#include "base/output_settings.h"
#include "base/text.h"
#include "config/events_text.h"
#include "config/line_reader.h"
#include "config/load_events.h"
#include "config/read_listener.h"
#include "log/log.h"

namespace {

// Thrown by the fatal-error handler; the reader's objects unwind on the way out.
struct TReaderStopped {
  int ExitCode;
};

void StopReader(int exitCode) { throw TReaderStopped{exitCode}; }

TSourceLine SourceLine(const TReadLine& line) {
  return TSourceLine{line.Number, std::string(line.Raw), std::string(line.Cleaned)};
}

class TSourceRecorder : public TReadListener {
 public:
  explicit TSourceRecorder(std::vector<TEventSource>& sources) : Sources(sources) {}

  void HeaderRead(const TReadLine& line, std::string_view typeWord, std::string_view arguments) override {
    Sources.push_back(TEventSource{SourceLine(line), std::string(typeWord), std::string(arguments), {}});
  }
  void CommandRead(const TReadLine& line) override {
    TCommandSource command{SourceLine(line), {}, std::string(line.Cleaned), {}};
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

void KeepSyntaxError(str_Type id, TArgs args, void* context) {
  if (id != str_SyntaxError || args.size() < 2) return;
  auto& error = *static_cast<std::optional<TSyntaxError>*>(context);
  const auto text = [&](TEncoding encoding) { return FormatText(MessageText(id, Language, encoding), args, encoding); };
  error = TSyntaxError{args[1].Number, text(ScreenForm.Encoding), text(encUtf8)};
}

// Installs the listeners and the handler for the life of the object.
class TReaderHooks {
 public:
  TReaderHooks(TReadListener& lines, std::optional<TSyntaxError>& error)
      : Previous(SetFatalHandler(StopReader)) {
    SetReadListener(&lines);
    SetMessageListener(KeepSyntaxError, &error);
  }
  ~TReaderHooks() {
    SetMessageListener(nullptr, nullptr);
    SetReadListener(nullptr);
    SetFatalHandler(Previous);
  }
  TReaderHooks(const TReaderHooks&) = delete;
  TReaderHooks& operator=(const TReaderHooks&) = delete;

 private:
  TFatalHandler Previous;
};

}  // namespace

TCheckedFile CheckEventsFile(const std::string& name) {
  TCheckedFile checked;
  checked.Name = name;
  TEventsText::TOpenFailure failure;
  const std::unique_ptr<TEventsText> text = TEventsText::TryOpen(name, failure);
  if (text == nullptr) {
    checked.ReadError = failure.Code;
    checked.ReadWhy = failure.Why;
    return checked;
  }
  TSourceRecorder recorder(checked.Sources);
  TReaderHooks hooks(recorder, checked.Error);
  try {
    checked.Events = ReadEvents(*text);
  } catch (const TReaderStopped& stopped) {
    checked.Sources.clear();
    // Anything but a syntax error is a read that failed half-way.
    if (stopped.ExitCode != 1) {
      checked.ReadError = static_cast<os2::APIRET>(stopped.ExitCode);
      checked.ReadWhy = "cannot be read";
    }
  }
  return checked;
}
