// LogMessage and the reporters built on it: the line prefix, the screen and log-file
// destinations chosen by ScreenOut and LogOut, the error reporters and the trace line.

#include "log/log.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/settings.h"
#include "log/log_file.h"
#include "platform/os2.h"

constinit thread_local std::uint16_t NestingDepth = 0;

namespace {

constinit TMessageListener Listener = nullptr;
constinit void* ListenerContext = nullptr;

std::string TwoDigits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string PtrToHex(std::uintptr_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto low = static_cast<std::uint32_t>(value);
  std::string text(8, '0');
  for (int i = 0; i < 8; ++i) text[7 - i] = kDigits[(low >> (4 * i)) & 0xF];
  return text;
}

std::string TimeString() {
  os2::DATETIME now{};
  if (os2::DosGetDateTime(&now) != os2::NO_ERROR) now = os2::DATETIME{};
  return TwoDigits(now.hours) + ":" + TwoDigits(now.minutes) + ":" + TwoDigits(now.seconds);
}

std::string BuildLogLine(char severity, std::string_view text) {
  std::string line;
  line.reserve(kShortStringMax);
  line += severity;
  line += ' ';
  line += TimeString();
  line += " [";
  line += std::to_string(os2::DosCurrentThreadId());
  line += ']';
  // The indentation alone may fill the line at a deep nesting; the cut below keeps it short.
  const std::size_t indent = std::min<std::size_t>(std::size_t{NestingDepth} + 1, kShortStringMax);
  line.append(indent, ' ');
  line += text;
  line += "\n\r";
  if (line.size() > kShortStringMax) line.resize(kShortStringMax);
  return line;
}

// No lock: each destination gets the whole line in one call, so lines never mix.
void LogMessage(std::initializer_list<TArg> args, str_Type id) {
  if (Listener != nullptr) Listener(id, TArgs(args.begin(), args.size()), ListenerContext);
  const std::string text = FormatText(MessageText(id), TArgs(args.begin(), args.size()));
  const char severity = MessageSeverity(id);
  const std::string line = BuildLogLine(severity, text);
  const auto code = static_cast<unsigned char>(severity);
  if (ScreenOut.test(code)) os2::DosPutMessage(1, static_cast<os2::ULONG>(line.size()), line.data());
  if (LogOut.test(code)) WriteLogFile(line);
}

void SetMessageListener(TMessageListener listener, void* context) {
  Listener = listener;
  ListenerContext = context;
}

void LogError(errType kind, std::initializer_list<TArg> args) {
  const std::string message = FormatText(ErrorText(kind), TArgs(args.begin(), args.size()));
  LogMessage({message}, str_Error);
}

void LogErrorText(errType kind, std::string_view text) {
  LogError(kind, {text.substr(0, kShortStringMax)});
}

void TraceValue(std::string_view label, std::string_view value) {
  const auto site = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  LogMessage({PtrToHex(site), label, value}, str_DebugInformation);
}
