# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that run the window on a real X11 server (Xvfb)
# without a window manager; set `test_name` first. Gives:
#   work           a fresh temporary folder, removed at the end
#   app_pid        set it to the program's process: it is ended at the end
#   fail MESSAGE   says what went wrong, as TEST_NAME: MESSAGE, and exits 1
#   xvfb_start     starts Xvfb on a free display and exports DISPLAY and
#                  QT_QPA_PLATFORM=xcb (tests/support/xvfb.hpp does the same
#                  for the C++ tests)
# Exits 77 (skipped) when Xvfb or xdotool is missing.
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$test_name: $tool is not installed; skipped"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$test_name: $*" >&2; exit 1; }

xvfb_start() {
  # Xvfb picks a free display and writes its number to fd 3; -noreset keeps
  # it from resetting, and refusing connections meanwhile, whenever its last
  # client leaves (xdotool and x11_grab come and go).
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
}

# The X11 id of the visible window titled `1` (a regular expression), within
# 10 seconds; fails when there is none.
find_window() { timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

# Waits up to 5 seconds for window `1` to stand at `2` ("300,200"); prints
# where it stands in the end.
wait_for_place() {
  local place=
  for _ in $(seq 50); do
    place=$(xdotool getwindowgeometry "$1" | sed -n 's/ *Position: \([0-9-]*,[0-9-]*\).*/\1/p')
    [ "$place" = "$2" ] && break
    sleep 0.1
  done
  echo "$place"
}
