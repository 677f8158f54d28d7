#!/usr/bin/env bash
# Installs the Debian package on this machine with dpkg -i, uses it as an administrator
# would, and purges it again. Needs root; refuses to run when a tarvonel package is
# installed already, so that nobody's installation is replaced.
# Usage: package_test.sh tarvonel_VERSION_ARCH.deb
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"
deb=$(realpath "$1")

if [ "$(id -u)" -ne 0 ]; then
  echo "package_test.sh needs root (dpkg -i)" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' tarvonel 2>/dev/null | grep -q installed; then
  echo "a tarvonel package is installed already; not touching it" >&2
  exit 1
fi

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'dpkg --purge tarvonel >/dev/null 2>&1; rm -rf "$scratch"' EXIT

# The control data: run-time libraries found by dpkg-shlibdeps, the administrator's files.
dpkg-deb --field "$deb" Depends | grep -q 'libregina3' || fail "Depends does not name libregina3"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$scratch/conffiles" 2>/dev/null
for file in /etc/tarvonel/events.tav /etc/logrotate.d/tarvonel; do
  grep -qx "$file" "$scratch/conffiles" || fail "$file is not a conffile"
done

if ! dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  cat "$scratch/dpkg.log" >&2
  fail "dpkg -i"
  exit 1
fi

# The programs are found through the PATH an ordinary user has.
for program in tarvonel exittav tavsem tavcheck; do
  [ "$(PATH=/usr/local/bin:/usr/bin:/bin command -v $program)" = "/usr/bin/$program" ] ||
    fail "$program is not /usr/bin/$program on the PATH"
done
export TARVONEL_NAMESPACE="package-test-$$"
exittav || fail "exittav without a daemon"
tavsem >/dev/null 2>&1
[ $? -eq 2 ] || fail "tavsem without arguments does not end with status 2"
tarvonel /nosuch >/dev/null 2>&1
[ $? -eq 255 ] || fail "tarvonel /nosuch does not end with status 255"

# The daemon of the package runs on the package's events file and stops with exittav;
# tavcheck finds that file and the example free of warnings.
check_daemon_runs /usr/bin /etc/tarvonel/events.tav || fail "tarvonel on /etc/tarvonel/events.tav"
for events in /etc/tarvonel/events.tav /usr/share/doc/tarvonel/examples/events.tav; do
  check_events_file /usr/bin "$events" || fail "tavcheck on $events"
done

check_unit system /lib/systemd/system/tarvonel.service "" || fail "installed system unit"
check_unit user /usr/lib/systemd/user/tarvonel.service "" || fail "installed user unit"
for page in tarvonel.8 exittav.8 tavsem.1 tavcheck.1 tarvonel.events.5; do
  section=${page##*.}
  name=${page%.*}
  path=$(man -w "$section" "$name" 2>/dev/null)
  [ "$path" = "/usr/share/man/man$section/$page.gz" ] || [ "$path" = "/usr/share/man/man$section/$page" ] ||
    fail "man does not find $name($section)"
  [ -n "$path" ] && { check_man_page "$path" || fail "manual page $page"; }
done
check_logrotate /etc/logrotate.d/tarvonel || fail "installed logrotate file"

# A changed conffile survives a reinstall, stays after a removal and goes with a purge.
echo "; changed by the administrator" >>/etc/tarvonel/events.tav
dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || fail "dpkg -i over the installed package"
grep -q 'changed by the administrator' /etc/tarvonel/events.tav || fail "reinstalling replaced a changed events.tav"
dpkg -r tarvonel >"$scratch/dpkg.log" 2>&1 || fail "dpkg -r"
[ -e /usr/bin/tarvonel ] && fail "dpkg -r left /usr/bin/tarvonel"
[ -e /etc/tarvonel/events.tav ] || fail "dpkg -r removed the conffile events.tav"
dpkg --purge tarvonel >"$scratch/dpkg.log" 2>&1 || fail "dpkg --purge"
[ -e /etc/tarvonel/events.tav ] && fail "dpkg --purge left /etc/tarvonel/events.tav"

if [ $failures -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package installs, runs from PATH and purges cleanly"
