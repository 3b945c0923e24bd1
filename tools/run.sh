#!/usr/bin/env bash
# Builds the program and runs it against the local stand-in service.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the program simply runs; the
# stand-in stops when the program ends. Without one, the program runs on a
# virtual display with a private session bus and fresh data folders; once the
# page has loaded, a screenshot is saved as kestrovane-screenshot.png in the
# repository root and the program is closed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KV_BUILD_DIR:-$root/build}"  # another build folder, e.g. for a second compiler
client="$build/src/kestrovane"
standin="$build/tools/standin/kestrovane-standin"
screenshot="$root/kestrovane-screenshot.png"

log() { printf 'run.sh: %s\n' "$*" >&2; }

# Second half of the headless run, inside xvfb-run and dbus-run-session:
# start the client, wait for the page's load report, take the screenshot, close.
headless_inner() {
  local origin="$1" workdir
  workdir="$(mktemp -d)"
  mkdir -p "$workdir"/{home,data,config,cache,runtime}
  chmod 700 "$workdir/runtime"

  HOME="$workdir/home" XDG_DATA_HOME="$workdir/data" XDG_CONFIG_HOME="$workdir/config" \
    XDG_CACHE_HOME="$workdir/cache" XDG_RUNTIME_DIR="$workdir/runtime" \
    GSK_RENDERER="${GSK_RENDERER:-cairo}" \
    "$client" >"$workdir/client.log" 2>&1 &
  local pid=$!

  local loaded=""
  for _ in $(seq 1 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
      log "the client ended before the page loaded:"
      cat "$workdir/client.log" >&2
      return 1
    fi
    if curl -fsS "$origin/__reports" 2>/dev/null | grep -q '"page":"app"'; then
      loaded=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$loaded" ]; then
    log "the page did not load within a minute:"
    cat "$workdir/client.log" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi

  sleep 1  # let the first frame reach the screen
  import -window root "$screenshot"
  log "screenshot saved to $screenshot"

  # Close the window the way a user does; the program ends with status 0.
  local wid status=0
  wid="$(xdotool search --onlyvisible --name '^Kestrovane$' | head -n 1 || true)"
  if [ -n "$wid" ]; then
    xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+w || true
  fi
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    log "the client did not close; stopping it"
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" || status=$?
  rm -rf "$workdir"
  [ "$status" -eq 0 ] || log "the client ended with status $status"
  return 0
}

if [ "${1:-}" = "--headless-inner" ]; then
  headless_inner "$2"
  exit $?
fi

"$root/tools/setup-debian.sh"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2 --target kestrovane kestrovane-standin

# The service origin is compiled in; the stand-in must listen where it points.
origin="$(sed -n 's/^KESTROVANE_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")"
port=""
if [[ "$origin" =~ ^http://127\.0\.0\.1:([0-9]+)$ ]]; then
  port="${BASH_REMATCH[1]}"
else
  log "this build talks to $origin, not to the stand-in; running it anyway"
fi

standin_pid=""
standin_log="$(mktemp)"
cleanup() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  rm -f "$standin_log"
}
trap cleanup EXIT

if [ -n "$port" ]; then
  "$standin" --port "$port" --pages "$root/tests/e2e/pages" >"$standin_log" 2>&1 &
  standin_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^listening on ' "$standin_log" && break
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! grep -q '^listening on ' "$standin_log"; then
    log "the stand-in did not start:"
    cat "$standin_log" >&2
    exit 1
  fi
  log "stand-in service: $(head -n 1 "$standin_log")"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ -z "$port" ]; then
    log "a headless run needs the stand-in; configure with a loopback service origin"
    exit 1
  fi
  xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- \
    "$0" --headless-inner "http://127.0.0.1:$port"
else
  status=0
  "$client" || status=$?
  exit "$status"
fi
