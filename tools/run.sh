#!/usr/bin/env bash
# Builds the program and runs it against the local stand-in service.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the program simply runs; the
# stand-in stops when the program ends. Without one, the program runs on a
# virtual display under a small window manager, with a private session bus and
# fresh data folders; once the page has loaded, a screenshot of its window,
# frame included, is saved as kestrovane-screenshot.png in the repository root
# and the program is closed.
#
# The script prints only its own lines. What the build, the session bus, the
# accessibility daemons and the window manager say goes to the log file below;
# the program's own output is shown when it fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KV_BUILD_DIR:-$root/build}"  # another build folder, e.g. for a second compiler
client="$build/src/kestrovane"
standin="$build/tools/standin/kestrovane-standin"
screenshot="$root/kestrovane-screenshot.png"
chatter="$build/run.log"

# Our own lines go to descriptor 3, a copy of the terminal's standard error
# taken before everything else is sent to the log; the headless half inherits
# it through xvfb-run and dbus-run-session.
{ true >&3; } 2>/dev/null || exec 3>&2
log() { printf 'run.sh: %s\n' "$*" >&3; }
# Shows a file's lines as ours, for output that explains a failure.
show() { sed 's/^/run.sh:   /' "$1" >&3; }

# Starts openbox and waits until it frames new windows: it announces itself
# before it manages them, and a window mapped in between stays unmanaged and
# frameless. A tiny probe window shows when it is ready.
start_window_manager() {
  openbox --sm-disable &
  wm_pid=$!
  local _ wid parent
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  for _ in $(seq 1 20); do
    xlogo -title kv-wm-probe -geometry 8x8 &
    local probe=$!
    parent=""
    for _ in $(seq 1 10); do
      wid="$(xdotool search --name '^kv-wm-probe$' 2>/dev/null | head -n 1 || true)"
      if [ -n "$wid" ]; then
        parent="$(xwininfo -children -id "$wid" 2>/dev/null | grep 'Parent window id' || true)"
        [ -n "$parent" ] && [[ "$parent" != *"(the root window)"* ]] && break
        parent=""
      fi
      sleep 0.05
    done
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    [ -n "$parent" ] && return 0
  done
  log "the window manager did not start"
  return 1
}

# The frame openbox put around window $1: its top-level ancestor.
frame_of() {
  local id="$1" parent
  while :; do
    parent="$(xwininfo -children -id "$id" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')"
    if [ -z "$parent" ] || xwininfo -children -id "$id" | grep -q 'Parent window id: .*(the root window)'; then
      printf '%s\n' "$id"
      return
    fi
    id="$parent"
  done
}

# Second half of the headless run, inside xvfb-run and dbus-run-session:
# start the client, wait for the page's load report, take the screenshot, close.
headless_inner() {
  local origin="$1" workdir wm_pid=""
  start_window_manager
  workdir="$(mktemp -d)"
  mkdir -p "$workdir"/{home,data,config,cache,runtime}
  chmod 700 "$workdir/runtime"

  HOME="$workdir/home" XDG_DATA_HOME="$workdir/data" XDG_CONFIG_HOME="$workdir/config" \
    XDG_CACHE_HOME="$workdir/cache" XDG_RUNTIME_DIR="$workdir/runtime" \
    GSK_RENDERER="${GSK_RENDERER:-cairo}" \
    "$client" >"$workdir/client.log" 2>&1 3>&- &
  local pid=$!

  local loaded=""
  for _ in $(seq 1 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
      log "the client ended before the page loaded; its output:"
      show "$workdir/client.log"
      return 1
    fi
    if curl -fsS "$origin/__reports" 2>/dev/null | grep -q '"page":"app"'; then
      loaded=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$loaded" ]; then
    log "the page did not load within a minute; the client's output:"
    show "$workdir/client.log"
    kill "$pid" 2>/dev/null || true
    return 1
  fi

  local wid status=0
  wid="$(xdotool search --onlyvisible --name '^Kestrovane$' | head -n 1 || true)"
  if [ -n "$wid" ]; then
    # The load report comes before the page is painted, and on a busy
    # machine the first frame can take seconds: shoot until the lower part
    # of the window, all web view, holds more than its background and a few
    # edge pixels.
    local frame colours=0
    frame="$(frame_of "$wid")"
    for _ in $(seq 1 30); do
      sleep 0.5
      import -window "$frame" "$screenshot"
      colours="$(convert "$screenshot" -gravity south -crop 100%x80%+0+0 +repage -format '%k' info:)"
      [ "$colours" -gt 16 ] && break
    done
    [ "$colours" -gt 16 ] || log "the page still looks empty after 15 seconds"
    log "screenshot of the window saved to $screenshot"
  else
    log "the window is not on the screen; the whole screen saved to $screenshot"
    import -window root "$screenshot"
  fi

  # Close the window the way a user does; the program ends with status 0.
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
  [ "$status" -eq 0 ] || { log "the client ended with status $status; its output:"; show "$workdir/client.log"; }
  rm -rf "$workdir"
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
  return 0
}

if [ "${1:-}" = "--headless-inner" ]; then
  headless_inner "$2"
  exit $?
fi

"$root/tools/setup-debian.sh"

mkdir -p "$build"
: >"$chatter"
log "building in $build (output in $chatter)"
if ! { cmake -S "$root" -B "$build" -G Ninja &&
       cmake --build "$build" -j2 --target kestrovane kestrovane-standin; } >>"$chatter" 2>&1; then
  log "the build failed; the end of its output:"
  tail -n 40 "$chatter" | sed 's/^/run.sh:   /' >&3
  exit 1
fi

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
    show "$standin_log"
    exit 1
  fi
  log "stand-in service: $(head -n 1 "$standin_log")"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ -z "$port" ]; then
    log "a headless run needs the stand-in; configure with a loopback service origin"
    exit 1
  fi
  log "running headless; the session's messages go to $chatter"
  xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- \
    "$0" --headless-inner "http://127.0.0.1:$port" >>"$chatter" 2>&1
else
  status=0
  "$client" || status=$?
  exit "$status"
fi
