// The options, each as "--name value" or "--name=value".

#include "tavcheck/options.h"

#include "base/number.h"
#include "status/local_time.h"

// Turns the command line into a set of options, or into nothing with one reason in *error. A
// single pass splits each argument at its equals sign and takes it as a switch or as an option
// with a value, which may use up the next argument. Combinations are judged only after the pass,
// so the order of the options does not matter. Implied settings are filled in last, so the
// exclusion tests see only what was typed.
const char* const kCheckUsage =
    "usage: tavcheck [--events FILE] [--last-run FILE] [--treshold MINUTES]\n"
    "                [--at 'YYYY-MM-DD HH:MM'] [--next N] [--json] [--status] [--history FILE]\n"
    "                [--strict | --expect-daemon] [--reload]\n"
    "  --events FILE      the events file to check (default events.tav)\n"
    "  --last-run FILE    the daemon's last-run file (default: SaveEvents, else \\events.las)\n"
    "  --treshold MINUTES how late a time event may start (default: Treshold, else 180)\n"
    "  --at TIME          show the schedule of a daemon started then (default: now)\n"
    "  --next N           how many starts of each time event to show (default 5)\n"
    "  --json             one JSON object instead of text\n"
    "  --status           also show the daemon, its running events and its semaphores,\n"
    "                     and each event's runs from the history\n"
    "  --history FILE     the daemon's run history (default: TARVONEL_HISTORY)\n"
    "  --strict           exit with 3 when there are warnings\n"
    "  --expect-daemon    as --status, and exit with 0 when a daemon runs and answers, 4 when\n"
    "                     none runs, 5 when one runs but does not answer within 5 s\n"
    "  --reload           check as --strict does and, when the file passes, have the daemon\n"
    "                     read its events file anew and wait until it has\n"
    "Exit: 0 the file loads, 1 it does not (with --reload: or the daemon refused it),\n"
    "2 it cannot be read or a bad command line, 3 warnings with --strict,\n"
    "4 no daemon with --expect-daemon (with --reload: or it ended first),\n"
    "5 a daemon that does not answer with --expect-daemon.\n";

namespace {

// The count is written only on success. Text that is no plain decimal number, such as "-1", or
// that exceeds kMostStarts is refused.
bool ParseCount(const std::string& text, std::size_t& count) {
  std::uint64_t value = 0;
  if (!ParseDecimal(text, kMostStarts, value)) return false;
  count = static_cast<std::size_t>(value);
  return true;
}

}  // namespace

std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& args, std::string* error) {
  TCheckOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only arguments that begin with "--" are split, and only at the first equals sign:
    // "--events=a=b" gives the value "a=b".
    if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // A switch takes no value, so "--json=yes" fails here and is reported below as an unknown
    // option.
    const auto flag = [&](bool& target) {
      if (value) return false;
      target = true;
      return true;
    };
    // A value after the equals sign wins, even an empty one. Otherwise the next argument is used
    // up and the loop skips it, whatever it looks like: in "--events --json" the file name is
    // "--json".
    const auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    bool ok = false;
    if (name == "--json") ok = flag(options.Json);
    else if (name == "--status") ok = flag(options.Status);
    else if (name == "--strict") ok = flag(options.Strict);
    else if (name == "--expect-daemon") ok = flag(options.ExpectDaemon);
    else if (name == "--reload") ok = flag(options.Reload);
    else if (name == "--help" || name == "-h") ok = flag(options.Help);
    else if (name == "--events" || name == "--last-run" || name == "--treshold" || name == "--at" || name == "--next" ||
             name == "--history") {
      const std::optional<std::string> text = take();
      if (!text) {
        *error = name + " needs a value";
        return std::nullopt;
      }
      // The branches store the value before ok is tested; a refused value still goes nowhere,
      // because the options are dropped on return.
      ok = true;
      if (name == "--events") {
        ok = !text->empty();
        options.EventsFile = *text;
      } else if (name == "--history") {
        ok = !text->empty();
        options.History = *text;
      } else if (name == "--last-run") {
        ok = !text->empty();
        options.LastRunFile = *text;
      } else if (name == "--treshold") {
        std::int32_t minutes = 0;
        // Takes the daemon's number syntax, unlike --next: "$1E" is 30.
        ok = ParseNumber(*text, minutes);
        options.Treshold = minutes;
      } else if (name == "--at") {
        options.At = ParseDateTime(*text);
        ok = options.At.has_value();
      } else {
        ok = ParseCount(*text, options.Next);
      }
      if (!ok) {
        *error = "bad value for " + name + ": \"" + *text + "\"";
        return std::nullopt;
      }
    }
    // Bad and absent values have already returned, so only unknown names and switches with a value
    // arrive here. The message shows the argument as typed, including any "=yes".
    if (!ok) {
      *error = args[i].rfind('-', 0) == 0 ? "unknown option \"" + args[i] + "\""
                                           : "unexpected argument \"" + args[i] + "\" (the events file goes with --events)";
      return std::nullopt;
    }
  }
  // --strict is not in this list because a reload implies it; giving both is allowed.
  if (options.Reload && (options.Json || options.Status || options.At || options.ExpectDaemon)) {
    *error = "--reload goes with neither --json, --status, --at nor --expect-daemon";
    return std::nullopt;
  }
  if (options.ExpectDaemon && options.Strict) {
    *error = "--strict and --expect-daemon exclude each other (the exit status says one thing)";
    return std::nullopt;
  }
  // A probe asks the status; the report is the one --status gives.
  if (options.ExpectDaemon) options.Status = true;
  // Must follow the exclusion tests, or the strictness set here would look like one the user
  // typed.
  if (options.Reload) options.Strict = true;
  return options;
}
