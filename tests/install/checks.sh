# Checks of installed files, shared by the staging test and the package test.
# Each check prints what is wrong and returns non-zero; a tool that is missing is named
# and its check skipped.

# check_unit MODE UNIT ROOT: systemd-analyze verify of UNIT (MODE system or user) must print
# nothing. Programs and manual pages are looked up below ROOT ("" for the real system), so
# that a staged unit is verified against the staged programs.
check_unit() {
  local mode=$1 unit=$2 root=$3
  if ! command -v systemd-analyze >/dev/null; then
    echo "skipped: systemd-analyze is not installed" >&2
    return 0
  fi
  local scratch
  scratch=$(mktemp -d)
  local copy="$scratch/$(basename "$unit")"
  local line
  while IFS= read -r line; do
    # An Exec line of a staged unit names a program of the staged tree, or one that the
    # system has (/bin/mkdir).
    if [ -n "$root" ] && [[ $line =~ ^(Exec[A-Za-z]*=[-@:+!]*)(/[^ ]*)(.*)$ ]] &&
       [ -e "$root${BASH_REMATCH[2]}" ]; then
      line="${BASH_REMATCH[1]}$root${BASH_REMATCH[2]}${BASH_REMATCH[3]}"
    fi
    printf '%s\n' "$line"
  done <"$unit" >"$copy"
  local flags=() environment=(XDG_RUNTIME_DIR="$scratch/runtime")
  [ -n "$root" ] && environment+=(MANPATH="$(find "$root" -type d -path '*/share/man' | paste -sd: -)")
  mkdir -m 700 "$scratch/runtime"
  [ "$mode" = user ] && flags=(--user)
  local output
  output=$(cd "$scratch" && env "${environment[@]}" systemd-analyze verify "${flags[@]}" "./$(basename "$unit")" 2>&1)
  local status=$?
  rm -rf "$scratch"
  if [ $status -ne 0 ] || [ -n "$output" ]; then
    echo "systemd-analyze verify ${flags[*]} $unit:" >&2
    echo "$output" >&2
    return 1
  fi
}

# check_man_page FILE: man --warnings must not complain.
check_man_page() {
  local page=$1
  if ! command -v man >/dev/null; then
    echo "skipped: man is not installed" >&2
    return 0
  fi
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "man --warnings -l $page:" >&2
    echo "$warnings" >&2
    return 1
  fi
}

# check_logrotate FILE: logrotate must read the file without an error.
check_logrotate() {
  local file=$1
  if ! command -v logrotate >/dev/null && [ ! -x /usr/sbin/logrotate ]; then
    echo "skipped: logrotate is not installed" >&2
    return 0
  fi
  local state output
  state=$(mktemp)
  output=$(PATH="$PATH:/usr/sbin" logrotate --debug --state "$state" "$file" 2>&1)
  local status=$?
  rm -f "$state"
  if [ $status -ne 0 ] || grep -qi '^error' <<<"$output"; then
    echo "logrotate --debug $file:" >&2
    echo "$output" >&2
    return 1
  fi
}

# check_daemon_runs BINDIR EVENTS: the daemon of BINDIR reads EVENTS without a complaint,
# reaches its main loop and ends with status 0 when exittav of BINDIR stops it. It runs in
# a scratch directory and a namespace of its own.
check_daemon_runs() {
  local bindir=$1 events=$2
  local scratch
  scratch=$(mktemp -d)
  local -x TARVONEL_NAMESPACE="install-check-$$"
  (cd "$scratch" && exec "$bindir/tarvonel" "/config=$events" /saveevents=events.las >out.txt 2>err.txt) &
  local daemon=$! reached=no
  # The stop semaphore is created last, once the events file has been read.
  for _ in $(seq 600); do
    if "$bindir/tavsem" list 2>/dev/null | grep -qi 'External\.Exit'; then
      reached=yes
      break
    fi
    kill -0 $daemon 2>/dev/null || break
    sleep 0.1
  done
  [ $reached = yes ] || kill -KILL $daemon 2>/dev/null
  "$bindir/exittav"
  wait $daemon
  local status=$? result=0
  if [ $reached = no ] || [ $status -ne 0 ]; then
    echo "tarvonel on $events did not reach its main loop or ended with $status" >&2
    result=1
  fi
  # Lines of severity '!' or '*' are errors, warnings or refused calls.
  if grep -a -q '^[!*] ' "$scratch/out.txt" || [ -s "$scratch/err.txt" ]; then
    echo "tarvonel complained about $events:" >&2
    cat -v "$scratch/out.txt" "$scratch/err.txt" >&2
    result=1
  fi
  rm -rf "$scratch"
  return $result
}

# check_events_file BINDIR EVENTS: tavcheck of BINDIR finds EVENTS loading without a warning.
# It runs in a scratch directory, so that it finds no last-run file and leaves none.
check_events_file() {
  local bindir=$1 events=$2
  local scratch output status
  scratch=$(mktemp -d)
  output=$(cd "$scratch" && "$bindir/tavcheck" --strict --events "$events" --last-run events.las 2>&1)
  status=$?
  if [ $status -ne 0 ] || [ -e "$scratch/events.las" ]; then
    echo "tavcheck --strict on $events ended with $status:" >&2
    echo "$output" >&2
    rm -rf "$scratch"
    return 1
  fi
  rm -rf "$scratch"
}

# check_dep5_copyright FILE: FILE is a copyright file in Debian's machine-readable form
# (copyright-format 1.0): a header paragraph naming that format, then paragraphs of
# "Files", "Copyright" and "License" (or "License" alone); fields "Name: value", with
# continuation lines that begin with a space; every licence a file paragraph names only
# by its short name has a paragraph of its own with the text.
check_dep5_copyright() {
  local file=$1 problems
  if [ ! -f "$file" ]; then
    echo "no copyright file $file" >&2
    return 1
  fi
  problems=$(awk '
    function problem(text) { print FILENAME ":" FNR ": " text; bad = 1 }
    function end_paragraph() {
      if (!fields) return
      paragraphs++
      if (paragraphs == 1) {
        if (!("Format" in seen)) problem("the header paragraph has no Format field")
        else if (format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
          problem("Format is not copyright-format 1.0: " format)
      } else if ("Files" in seen) {
        files++
        if (!("Copyright" in seen)) problem("a Files paragraph without Copyright")
        if (!("License" in seen)) problem("a Files paragraph without License")
        else if (!license_text) needed[license] = FNR
      } else if ("License" in seen) {
        if (!license_text) problem("the License paragraph of " license " has no text")
        given[license] = 1
      } else problem("a paragraph that is neither Files nor License")
      delete seen; fields = 0; license = ""; license_text = 0; last = ""
    }
    /^[ \t]*$/ { end_paragraph(); next }
    /^[ \t]/ {
      if (last == "") problem("a continuation line without a field")
      else if (last == "License") license_text = 1
      next
    }
    /^[A-Za-z][A-Za-z0-9-]*:/ {
      name = substr($0, 1, index($0, ":") - 1)
      value = substr($0, index($0, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (name in seen) problem("the field " name " twice in one paragraph")
      seen[name] = 1; fields++; last = name
      if (name == "Format") format = value
      if (name == "License") {
        license = value
        if (value == "") problem("a License field without a short name")
      }
      if (value == "" && name != "Files" && name != "Copyright" && name != "License" && name != "Comment" && name != "Disclaimer")
        problem("the field " name " is empty")
      next
    }
    { problem("neither a field nor a continuation line: " $0) }
    END {
      end_paragraph()
      if (!files) problem("no Files paragraph")
      for (name in needed) if (!(name in given)) problem("no License paragraph for " name)
      exit bad
    }' "$file" 2>&1)
  if [ -n "$problems" ]; then
    echo "$problems" >&2
    return 1
  fi
}
