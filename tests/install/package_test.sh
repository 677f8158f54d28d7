#!/usr/bin/env bash
# Checks the Debian package with lintian (no error, no warning, no hardening tag, no stale
# override), installs it on this machine with dpkg -i, uses it as an administrator would,
# and purges it again, after which nothing of it may be left. Needs root and lintian;
# refuses to run when a tarvonel package is installed already, so that nobody's
# installation is replaced.
# Usage: package_test.sh tarvonel_VERSION_ARCH.deb
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"
deb=$(realpath "$1")

if [ "$(id -u)" -ne 0 ]; then
  echo "package_test.sh needs root (dpkg -i)" >&2
  exit 1
fi
if ! command -v lintian >/dev/null; then
  echo "package_test.sh needs lintian (apt-get install lintian)" >&2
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
# The daemons of this test use namespaces of their own (root's and nobody's), which an
# events file that fails leaves behind.
trap 'dpkg --purge tarvonel >/dev/null 2>&1; rm -rf "$scratch" /dev/shm/tarvonel.package-test-$$-*' EXIT

# Debian's policy as lintian knows it. The hardening tags are of severity "info", so they
# are shown. An override that no longer matches anything is stale.
if ! lintian --display-info --fail-on none "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"; then
  cat "$scratch/lintian.err" >&2
  fail "lintian did not run"
fi
if grep -E '^[EW]: | hardening-|(unused|mismatched)-override' "$scratch/lintian.txt" >&2; then
  fail "lintian found the lines above"
fi

# What Debian wants in the documentation folder: the copyright file in the machine-readable
# form, the changelog compressed, its first entry of the package's version.
dpkg-deb -x "$deb" "$scratch/root"
check_dep5_copyright "$scratch/root/usr/share/doc/tarvonel/copyright" || fail "copyright file"
version=$(dpkg-deb --field "$deb" Version)
zcat "$scratch/root/usr/share/doc/tarvonel/changelog.Debian.gz" 2>/dev/null | head -1 |
  grep -q "^tarvonel ($version) " || fail "changelog.Debian.gz does not begin with version $version"
# The units are where systemd of every Debian release looks, /lib being /usr/lib only
# where /usr is merged.
for unit in system/tarvonel.service user/tarvonel.service; do
  [ -f "$scratch/root/usr/lib/systemd/$unit" ] || fail "no unit /usr/lib/systemd/$unit"
done
[ -e "$scratch/root/lib" ] && fail "the package has files below /lib"

# The control data: run-time libraries found by dpkg-shlibdeps, the administrator's files.
dpkg-deb --field "$deb" Depends | grep -q 'libregina3' || fail "Depends does not name libregina3"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$scratch/conffiles" 2>/dev/null
for file in /etc/tarvonel/events.tav /etc/logrotate.d/tarvonel; do
  grep -qx "$file" "$scratch/conffiles" || fail "$file is not a conffile"
done

# What is named like the package before it comes; after the purge the same must be there,
# and nothing more. A source install below /usr/local is not the package's, and the pages
# that man formats for its cache are man-db's to clean.
package_traces() {
  find /etc /usr /var/lib /var/log /var/cache \( -path /usr/local -o -path /var/cache/man \) -prune -o \
    -name '*tarvonel*' -print 2>/dev/null | sort
}
package_traces >"$scratch/traces-before"

if ! dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  cat "$scratch/dpkg.log" >&2
  fail "dpkg -i"
  exit 1
fi

# The programs are found through the PATH an ordinary user has.
for program in tarvonel exittav tavsem tavcheck tavweb; do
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

check_unit system /usr/lib/systemd/system/tarvonel.service "" || fail "installed system unit"
check_unit user /usr/lib/systemd/user/tarvonel.service "" || fail "installed user unit"
check_unit system /usr/lib/systemd/system/tarvonel-web.service "" || fail "installed status page unit"
# systemctl finds both units, disabled: the first installation enables nothing. It reads
# the unit files, so this holds also where systemd is not running.
if command -v systemctl >/dev/null; then
  have_systemctl=yes
  for scope in --system --global; do
    state=$(systemctl $scope is-enabled tarvonel.service 2>&1)
    [ "$state" = disabled ] || fail "systemctl $scope is-enabled tarvonel.service: $state"
  done
  state=$(systemctl --system is-enabled tarvonel-web.service 2>&1)
  [ "$state" = disabled ] || fail "systemctl is-enabled tarvonel-web.service: $state"
else
  have_systemctl=no
  echo "skipped: systemctl is not installed" >&2
fi
# An events file that is missing, cannot be read or is faulty stays so until someone acts,
# so neither unit restarts the daemon on the exit codes it then ends with: a file that does
# not exist, one in a folder that does not exist, one that only root may read (the daemon
# runs as nobody), a folder, a syntax error, a bad command line.
cases=$scratch/cases
mkdir -m 755 "$cases"
printf 'secret\n' >"$cases/secret.tav"
chmod 600 "$cases/secret.tav"
mkdir "$cases/folder.tav"
printf 'EVENT BAD TYPE NOSUCHTYPE\n' >"$cases/syntax.tav"
codes=()
for run in "tarvonel /config=nosuch.tav" "tarvonel /config=nosuch/events.tav" \
           "setpriv --reuid=65534 --regid=65534 --clear-groups tarvonel /config=$cases/secret.tav" \
           "tarvonel /config=folder.tav" "tarvonel /config=syntax.tav" "tarvonel /nosuch"; do
  # shellcheck disable=SC2086
  (cd "$cases" && exec timeout 60 $run /saveevents=events.las >/dev/null 2>&1)
  code=$?
  if [ $code -eq 0 ] || [ $code -eq 124 ]; then
    fail "$run ended with $code, not with an error"
  else
    codes+=("$code")
  fi
done
for unit in /usr/lib/systemd/system/tarvonel.service /usr/lib/systemd/user/tarvonel.service; do
  prevented=" $(sed -n 's/^RestartPreventExitStatus=//p' "$unit" | tr '\n' ' ') "
  for code in "${codes[@]}"; do
    [[ $prevented == *" $code "* ]] || fail "$unit restarts the daemon after exit code $code"
  done
done
for page in tarvonel.8 exittav.8 tavsem.1 tavcheck.1 tavweb.1 tarvonel.events.5; do
  section=${page##*.}
  name=${page%.*}
  path=$(man -w "$section" "$name" 2>/dev/null)
  [ "$path" = "/usr/share/man/man$section/$page.gz" ] || [ "$path" = "/usr/share/man/man$section/$page" ] ||
    fail "man does not find $name($section)"
  [ -n "$path" ] && { check_man_page "$path" || fail "manual page $page"; }
done
check_logrotate /etc/logrotate.d/tarvonel || fail "installed logrotate file"

# The administrator enables both units (a running systemd is not needed for that), and the
# service leaves its state and log (in the folders systemd makes for it).
if [ $have_systemctl = yes ]; then
  systemctl enable tarvonel.service >/dev/null 2>&1 || fail "systemctl enable tarvonel.service"
  systemctl --global enable tarvonel.service >/dev/null 2>&1 || fail "systemctl --global enable tarvonel.service"
fi
mkdir -p /var/lib/tarvonel /var/log/tarvonel
touch /var/lib/tarvonel/events.las /var/log/tarvonel/tarvonel.log

# A changed conffile and the enablement survive a reinstall, stay after a removal and go
# with a purge.
echo "; changed by the administrator" >>/etc/tarvonel/events.tav
dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || fail "dpkg -i over the installed package"
grep -q 'changed by the administrator' /etc/tarvonel/events.tav || fail "reinstalling replaced a changed events.tav"
if [ $have_systemctl = yes ]; then
  for scope in --system --global; do
    state=$(systemctl $scope is-enabled tarvonel.service 2>&1)
    [ "$state" = enabled ] || fail "after a reinstall, systemctl $scope is-enabled tarvonel.service: $state"
  done
fi
dpkg -r tarvonel >"$scratch/dpkg.log" 2>&1 || fail "dpkg -r"
[ -e /usr/bin/tarvonel ] && fail "dpkg -r left /usr/bin/tarvonel"
[ -e /etc/tarvonel/events.tav ] || fail "dpkg -r removed the conffile events.tav"
if [ $have_systemctl = yes ]; then
  [ -L /etc/systemd/system/multi-user.target.wants/tarvonel.service ] ||
    fail "dpkg -r removed the link that enables the system unit"
fi
dpkg --purge tarvonel >"$scratch/dpkg.log" 2>&1 || fail "dpkg --purge"
# Nothing of the package is left: no file, no link that enabled a unit, no helper state.
package_traces >"$scratch/traces-after"
left=$(comm -13 "$scratch/traces-before" "$scratch/traces-after" | paste -sd ' ' -)
[ -n "$left" ] && fail "dpkg --purge left $left"

if [ $failures -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package installs, runs from PATH and purges cleanly"
