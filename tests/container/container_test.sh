#!/usr/bin/env bash
# The container image as an engine runs it: built from the package by
# scripts/container-image, started by podman with a read-only events file and a volume for
# the state, asked by its health check and by tavcheck, stopped with podman stop (SIGTERM:
# CLEANUP runs, exit code 0), its last-run file and history left on the volume.
#
# Skipped (exit 77) at once where it cannot run: no podman, the base image not on this
# machine (nothing is pulled: podman pull debian:bookworm-slim first), or a runtime that
# cannot start a container of it here (a machine that refuses its setrlimit or its cgroup
# set-up). Building the package and the image takes minutes, so it runs only when all is
# there.
# Usage: container_test.sh SOURCE_DIR WORK_DIR   (TARVONEL_CONTAINER_BASE: another base)
set -uo pipefail
source_dir=$(realpath "$1")
work=$2
base=${TARVONEL_CONTAINER_BASE:-debian:bookworm-slim}

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

command -v podman >/dev/null || skip "podman is not installed"
podman image exists "$base" || skip "the base image $base is not on this machine (podman pull $base)"
if ! refused=$(timeout 120 podman run --rm "$base" true 2>&1); then
  skip "podman cannot run a container of $base here: $refused"
fi

rm -rf "$work"
mkdir -p "$work"
image=localhost/tarvonel-test-$$
name=tarvonel-test-$$
volume=tarvonel-test-$$
cleanup() {
  podman rm --force --time 0 "$name" >/dev/null 2>&1
  podman volume rm --force "$volume" >/dev/null 2>&1
  podman rmi --force "$image:latest" >/dev/null 2>&1
  podman images --format '{{.Repository}}:{{.Tag}}' | grep "^$image:" | xargs -r podman rmi --force >/dev/null 2>&1
}
trap cleanup EXIT

"$source_dir/scripts/package" "$work/package" >"$work/package.log" 2>&1 || fail "the package does not build: $(tail -5 "$work/package.log")"
TARVONEL_IMAGE=$image "$source_dir/scripts/container-image" "$work"/package/tarvonel_*.deb --build-arg "BASE=$base" \
  >"$work/image.log" 2>&1 || fail "the image does not build: $(tail -5 "$work/image.log")"

# STARTUP says it runs, a time event runs at once and is recorded, CLEANUP says it ran.
cat >"$work/events.tav" <<'EOF'
EVENT STARTUP TYPE NONE
  ECHO "container up"
END
EVENT QUARTER TYPE EVERY 00:15
  ECHO "quarter ran"
END
EVENT CLEANUP TYPE NONE
  ECHO "cleanup ran"
END
EOF
chmod 644 "$work/events.tav"
podman volume create "$volume" >/dev/null || fail "no volume"
podman run --detach --name "$name" -e TARVONEL_LANG=en \
  -v "$work/events.tav:/etc/tarvonel/events.tav:ro,Z" -v "$volume:/var/lib/tarvonel" "$image:latest" >/dev/null ||
  fail "the container does not start"

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}
logs_hold() { podman logs "$name" 2>&1 | grep -q -- "$1"; }

wait_for 60 logs_hold "quarter ran" || fail "no run of QUARTER: $(podman logs "$name" 2>&1 | tail -20)"
logs_hold "container up" || fail "STARTUP did not run"
[ "$(podman exec "$name" cat /proc/1/comm)" = tarvonel ] || fail "the daemon is not process 1"
[ "$(podman exec "$name" id -u)" = 10000 ] || fail "the container does not run as user 10000"
podman exec "$name" sh -c ': > /etc/tarvonel/events.tav' 2>/dev/null && fail "the events file is writable"
podman exec "$name" tavcheck --expect-daemon --events /etc/tarvonel/events.tav >"$work/probe.txt" 2>&1 ||
  fail "tavcheck --expect-daemon says no daemon runs: $(cat "$work/probe.txt")"
grep -q ': running, process 1$' "$work/probe.txt" || fail "the probe does not see process 1: $(cat "$work/probe.txt")"
podman healthcheck run "$name" || fail "the health check fails"
wait_for 30 podman exec "$name" test -s /var/lib/tarvonel/events.las || fail "no last-run file on the volume"
wait_for 30 podman exec "$name" test -s /var/lib/tarvonel/history.db || fail "no history on the volume"

podman stop --time 60 "$name" >/dev/null || fail "podman stop failed"
code=$(podman inspect --format '{{.State.ExitCode}}' "$name")
[ "$code" = 0 ] || fail "the daemon ended with $code after SIGTERM: $(podman logs "$name" 2>&1 | tail -20)"
logs_hold "cleanup ran" || fail "CLEANUP did not run at the stop"

# A new container on the same volume finds the record: QUARTER is not run again at once.
podman rm "$name" >/dev/null
podman run --detach --name "$name" -e TARVONEL_LANG=en \
  -v "$work/events.tav:/etc/tarvonel/events.tav:ro,Z" -v "$volume:/var/lib/tarvonel" "$image:latest" >/dev/null ||
  fail "the second container does not start"
wait_for 60 logs_hold "container up" || fail "the second container's STARTUP did not run"
podman exec "$name" tavcheck --events /etc/tarvonel/events.tav >"$work/schedule.txt" 2>&1
grep -q "QUARTER" "$work/schedule.txt" && ! grep -q "last run: never" "$work/schedule.txt" ||
  fail "the second container does not see QUARTER's run: $(cat "$work/schedule.txt")"
podman stop --time 60 "$name" >/dev/null
logs_hold "quarter ran" && fail "QUARTER ran again in the second container, within its period"
echo "container test passed"
