// The start of a process from /proc/PID/stat (its 22nd field, clock ticks since boot)
// and the boot time from /proc/stat (btime).

#include "platform/process_start.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace os2 {

namespace {

std::optional<long long> BootTime() {
  std::ifstream stat("/proc/stat");
  std::string key;
  long long value = 0;
  while (stat >> key) {
    if (key == "btime" && stat >> value) return value;
    stat.ignore(1 << 20, '\n');
  }
  return std::nullopt;
}

}  // namespace

std::optional<MOMENT> ProcessStartMoment(PID pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name in parentheses may hold blanks and parentheses: the fields go on
  // after the last ')'. The start time is the 20th field after it.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  const std::optional<long long> boot = BootTime();
  if (fields.fail() || ticks <= 0 || !boot) return std::nullopt;
  try {
    return *boot + static_cast<MOMENT>(std::stoull(field) / static_cast<unsigned long long>(ticks));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace os2
