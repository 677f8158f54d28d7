// LogMessage and the reporters built on it: the line prefix, the screen and log-file
// destinations chosen by ScreenOut and LogOut, each in its output form, the error
// reporters and the trace line.

#include "log/log.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/clock.h"
#include "base/settings.h"
#include "log/log_file.h"
#include "platform/os2.h"

// Turns a message id and its cells into a finished line for the screen, the log file or both.
// LogMessage does the central work: it tells the listener, filters by severity, fills the text for
// each output form, adds the prefix and writes. The error and trace reporters only pack their
// values into cells and end there, while WriteRaw goes straight to the screen. The nesting depth
// belongs to each thread; the listener and the output settings are shared and read here without a
// lock.
constinit thread_local std::uint16_t NestingDepth = 0;

namespace {

// Keeps the last two decimal digits: 7 gives "07" and 123 gives "23".
std::string TwoDigits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// Takes the time as an argument so that two lines of one message can share it.
std::string AssembleLine(char severity, std::string_view time, std::string_view text, const TOutputForm& form) {
  std::string line;
  line.reserve(kShortStringMax);
  line += severity;
  line += ' ';
  line += time;
  line += " [";
  line += std::to_string(os2::DosCurrentThreadId());
  line += ']';
  // The indentation alone may fill the line at a deep nesting; the cut below keeps it short.
  const std::size_t indent = std::min<std::size_t>(std::size_t{NestingDepth} + 1, kShortStringMax);
  // The sum is made in size_t, so a depth of 65535 does not wrap to 0. A depth of 1000 asks for
  // 1001 blanks and gets 255.
  line.append(indent, ' ');
  line += text;
  if (form.LinuxLineEnd) {
    // Cuts before adding the LF, so the LF survives any length, and counts characters, so no
    // letter is split. With a 15-character prefix, 239 characters of text remain.
    line.resize(FirstCharacters(line, kShortStringMax - 1, form.Encoding).size());
    line += '\n';
    return line;
  }
  // Here the line end is added first and the cut counts bytes, so a long text costs the line its
  // CR or both. A prefix of 15, a text of 239 and the two end bytes make 256, and the CR goes.
  line += "\n\r";
  if (line.size() > kShortStringMax) line.resize(kShortStringMax);
  return line;
}

// Lines that differ only in the journal prefix, which is put in front when writing.
bool SameLines(const TOutputForm& a, const TOutputForm& b) {
  return a.Encoding == b.Encoding && a.LinuxLineEnd == b.LinuxLineEnd;
}

// The systemd journal reads a leading "<N>" as the syslog level, where a lower number is more
// urgent. Severities without a case, such as '#', get level 6.
std::string_view JournalPriority(char severity) {
  switch (severity) {
    case '!':
      return "<3>";
    case '*':
      return "<4>";
    case '+':
      return "<5>";
    case ':':
    case '%':
      return "<7>";
    default:
      return "<6>";
  }
}

void WriteScreen(std::string_view text) {
  os2::DosPutMessage(1, static_cast<os2::ULONG>(text.size()), text.data());
}

void WriteScreenLine(const std::string& line, std::string_view priority) {
  if (!ScreenForm.JournalPrefix) {
    WriteScreen(line);
    return;
  }
  std::string prefixed(priority);
  prefixed += line;
  WriteScreen(prefixed);
}

// A line of str_Error with a phrase that names the log file, in a destination's form.
std::string LogFileErrorLine(phrType phrase, const std::string& name, std::uint32_t number, const TOutputForm& form) {
  const TArg cells[] = {name, number};
  const TCatalogueText filled = PhraseArgument(phrase, cells);
  const TArg args[] = {filled};
  const std::string text = FormatText(MessageText(str_Error, Language, form.Encoding), args, form.Encoding);
  return AssembleLine(MessageSeverity(str_Error), TimeString(), text, form);
}

// What goes into the log file before the first line it takes again.
std::string DroppedNote(const std::string& name, std::uint32_t dropped) {
  return LogFileErrorLine(phr_LogLinesLost, name, dropped, LogForm);
}

// Says on the screen once that the log file drops lines (the file takes none of them),
// and once that it takes lines again, with how many it missed (the file has that note).
void ReportLogWrite(const TLogWrite& outcome) {
  const char severity = MessageSeverity(str_Error);
  if (!ScreenOut.test(static_cast<unsigned char>(severity))) return;
  if (outcome.Resumed > 0) {
    WriteScreenLine(LogFileErrorLine(phr_LogLinesLost, outcome.Name, outcome.Resumed, ScreenForm),
                    JournalPriority(severity));
  }
  if (outcome.State == TLogWrite::FirstDropped) {
    WriteScreenLine(LogFileErrorLine(phr_LogLinesDropped, outcome.Name, outcome.Code, ScreenForm),
                    JournalPriority(severity));
  }
}

// The address comes in as an argument because it has to be read in the function the traced code
// called, not one level deeper.
void TraceAt(std::uintptr_t site, const TArg& label, std::string_view value) {
  LogMessage({PtrToHex(site), label, value}, str_DebugInformation);
}

}  // namespace

// Digit i from the right is bits 4i to 4i+3 of the low 32 bits, so the result has eight digits on
// 64-bit systems too: 0x1234567890 gives "34567890".
std::string PtrToHex(std::uintptr_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto low = static_cast<std::uint32_t>(value);
  std::string text(8, '0');
  for (int i = 0; i < 8; ++i) text[7 - i] = kDigits[(low >> (4 * i)) & 0xF];
  return text;
}

std::string TimeString() { return TimeString(SystemClock().Now()); }

std::string TimeString(const os2::DATETIME& moment) {
  return TwoDigits(moment.hours) + ":" + TwoDigits(moment.minutes) + ":" + TwoDigits(moment.seconds);
}

std::string BuildLogLine(char severity, std::string_view text, const TOutputForm& form) {
  return AssembleLine(severity, TimeString(), text, form);
}

namespace {

// No lock: each destination gets the whole line in one call, so lines never mix. The
// journal takes the line at the given priority, or at its severity's when there is none.
void LogAt(std::initializer_list<TArg> args, str_Type id, std::string_view priority) {
  const char severity = MessageSeverity(id);
  const auto code = static_cast<unsigned char>(severity);
  const bool toScreen = ScreenOut.test(code);
  const bool toLog = LogOut.test(code);
  if (!toScreen && !toLog) return;
  const TArgs cells(args.begin(), args.size());
  // One time for both destinations, so their lines agree.
  const std::string time = TimeString();
  const auto lineIn = [&](const TOutputForm& form) {
    const std::string text = FormatText(MessageText(id, Language, form.Encoding), cells, form.Encoding);
    return AssembleLine(severity, time, text, form);
  };
  std::string screenLine;
  if (toScreen) {
    screenLine = lineIn(ScreenForm);
    WriteScreenLine(screenLine, priority.empty() ? JournalPriority(severity) : priority);
  }
  if (!toLog) return;
  // The note of lines dropped goes to the file as the lines of its severity do.
  const TDroppedNote note = LogOut.test(static_cast<unsigned char>(MessageSeverity(str_Error))) ? &DroppedNote : nullptr;
  ReportLogWrite(WriteLogFile(toScreen && SameLines(ScreenForm, LogForm) ? screenLine : lineIn(LogForm), note));
}

}  // namespace

void LogMessage(std::initializer_list<TArg> args, str_Type id) { LogAt(args, id, {}); }

void LogErrorMessage(std::initializer_list<TArg> args, str_Type id) { LogAt(args, id, JournalPriority('!')); }

TCatalogueText ErrorArgument(errType kind, TArgs args) {
  // Captures only the span, not the cells behind it. The language is read when the text is made,
  // not when this function is called.
  return [kind, args](TEncoding encoding) { return FormatText(ErrorText(kind, Language, encoding), args, encoding); };
}

TCatalogueText PhraseArgument(phrType phrase, TArgs args) {
  return [phrase, args](TEncoding encoding) { return FormatText(PhraseText(phrase, Language, encoding), args, encoding); };
}

void LogError(errType kind, std::initializer_list<TArg> args) {
  // Needs a name: the cell built from it stores its address, which must stay valid until
  // LogMessage returns.
  const TCatalogueText message = ErrorArgument(kind, TArgs(args.begin(), args.size()));
  LogMessage({message}, str_Error);
}

void LogErrorText(errType kind, std::string_view text) {
  LogError(kind, {text.substr(0, kShortStringMax)});
}

void LogNotStarted(std::string_view program, std::uint32_t code) {
  // A local array, because PhraseArgument refers to these cells until the message has been
  // written.
  const TArg cells[] = {program, code};
  LogMessage({PhraseArgument(phr_ProgramNotStarted, cells)}, str_Error);
}

void TraceValue(std::string_view label, std::string_view value) {
  // Gives the place in the caller to which this call returns. It must stay here and the function
  // must not be inlined, or the address would belong to a function further out.
  TraceAt(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), label, value);
}

void TraceValue(const TCatalogueText& label, std::string_view value) {
  TraceAt(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), label, value);
}

const char* ScreenText(str_Type id) { return MessageText(id, Language, ScreenForm.Encoding); }

void WriteRaw(std::string_view text, char severity) {
  std::string out;
  std::size_t start = 0;
  // The test includes the end position, so an empty text still writes one line end, and a text
  // that ends with LF gets an empty line after it: "a\n" becomes "a\n\n".
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (ScreenForm.JournalPrefix) out += JournalPriority(severity);
    out += text.substr(start, end - start);
    out += '\n';
    start = end + 1;
  }
  WriteScreen(out);
}
