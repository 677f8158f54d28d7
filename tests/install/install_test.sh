#!/usr/bin/env bash
# Installs the build into a staging directory (DESTDIR) and checks that every file an
# administrator needs is there and works: the programs, the manual pages, both units, the
# logrotate file, the default events file and the example.
# Usage: install_test.sh BUILD_DIR BINDIR MANDIR SYSCONFDIR DOCDIR SYSTEM_UNIT_DIR USER_UNIT_DIR
# (the directories as absolute paths, as the build was configured).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"
build=$1 bindir=$2 mandir=$3 sysconfdir=$4 docdir=$5 systemunitdir=$6 userunitdir=$7

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
if ! log=$(DESTDIR="$stage" cmake --install "$build" 2>&1); then
  echo "$log"
  exit 1
fi

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

for program in tarvonel exittav tavsem tavcheck tavweb; do
  [ -x "$stage$bindir/$program" ] || fail "no program $bindir/$program"
done
for page in man8/tarvonel.8 man8/exittav.8 man1/tavsem.1 man1/tavcheck.1 man1/tavweb.1 man5/tarvonel.events.5; do
  if [ -f "$stage$mandir/$page" ]; then
    check_man_page "$stage$mandir/$page" || fail "manual page $page"
  else
    fail "no manual page $mandir/$page"
  fi
done
for file in "$systemunitdir/tarvonel.service" "$userunitdir/tarvonel.service" "$systemunitdir/tarvonel-web.service" \
            "$sysconfdir/logrotate.d/tarvonel" "$sysconfdir/tarvonel/events.tav" \
            "$docdir/examples/events.tav" "$docdir/copyright"; do
  [ -f "$stage$file" ] || fail "no file $file"
done
[ -f "$stage$docdir/copyright" ] && { check_dep5_copyright "$stage$docdir/copyright" || fail "copyright file"; }

# The units start and stop the installed programs.
for unit in "$systemunitdir/tarvonel.service" "$userunitdir/tarvonel.service"; do
  [ -f "$stage$unit" ] || continue
  grep -q "^ExecStart=$bindir/tarvonel " "$stage$unit" || fail "$unit does not start $bindir/tarvonel"
  grep -q "^ExecStop=$bindir/exittav$" "$stage$unit" || fail "$unit does not stop with $bindir/exittav"
  grep -q "^ExecReload=$bindir/tavcheck --reload " "$stage$unit" || fail "$unit does not reload with $bindir/tavcheck"
done
[ -f "$stage$systemunitdir/tarvonel.service" ] &&
  { check_unit system "$stage$systemunitdir/tarvonel.service" "$stage" || fail "system unit"; }
[ -f "$stage$systemunitdir/tarvonel-web.service" ] && {
  grep -q "^ExecStart=$bindir/tavweb " "$stage$systemunitdir/tarvonel-web.service" ||
    fail "tarvonel-web.service does not start $bindir/tavweb"
  check_unit system "$stage$systemunitdir/tarvonel-web.service" "$stage" || fail "status page unit"
}
[ -f "$stage$userunitdir/tarvonel.service" ] &&
  { check_unit user "$stage$userunitdir/tarvonel.service" "$stage" || fail "user unit"; }
[ -f "$stage$sysconfdir/logrotate.d/tarvonel" ] &&
  { check_logrotate "$stage$sysconfdir/logrotate.d/tarvonel" || fail "logrotate file"; }

# The default events file is read without a complaint and the daemon then only waits.
if [ -f "$stage$sysconfdir/tarvonel/events.tav" ] && [ -x "$stage$bindir/tarvonel" ]; then
  check_daemon_runs "$stage$bindir" "$stage$sysconfdir/tarvonel/events.tav" || fail "the default events file"
fi

# tavcheck finds the default events file and the example free of warnings.
if [ -x "$stage$bindir/tavcheck" ]; then
  for events in "$sysconfdir/tarvonel/events.tav" "$docdir/examples/events.tav"; do
    [ -f "$stage$events" ] && { check_events_file "$stage$bindir" "$stage$events" || fail "tavcheck on $events"; }
  done
fi

if [ $failures -ne 0 ]; then
  echo "$failures installation check(s) failed" >&2
  exit 1
fi
echo "installed files complete and sound"
