#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on a real X11 server (Xvfb) without a window manager: start it
# in a folder with a VISTRUM.INI, find its window, check that it activated
# itself (the start-up work placed it), run a query, take a picture, leave
# with Alt+X and check the written file.
#   x11_smoke.sh VISTRUM X11_GRAB OUT_DIR
# Exit 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
vistrum=$1 grab=$2 out=$3
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "x11_smoke: $tool is not installed; skipped"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "x11_smoke: $*" >&2; exit 1; }

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb

printf 'File=\r\nOwnWWL=JO65FR\r\nX=300\r\nY=200\r\n' > "$work/VISTRUM.INI"
(cd "$work" && exec "$vistrum") 2>"$work/vistrum.log" &
app_pid=$!

id=$(timeout 10 xdotool search --sync --onlyvisible --name '^Vistrum$' | head -n 1) || fail "no window titled Vistrum"
# The start-up work runs on the first activation and moves the window. No
# window manager runs here and nothing else gives the window the focus: the
# program asks for its own activation.
place=
for _ in $(seq 50); do
  place=$(xdotool getwindowgeometry "$id" | sed -n 's/ *Position: \([0-9-]*,[0-9-]*\).*/\1/p')
  [ "$place" = "300,200" ] && break
  sleep 0.1
done
[ "$place" = "300,200" ] || fail "window at $place, expected 300,200"
size=$(xdotool getwindowgeometry "$id" | sed -n 's/ *Geometry: //p')
[ "$size" = "243x126" ] || fail "window size $size, expected 243x126"

xdotool type --delay 20 "jn58td"
xdotool key Return
sleep 0.5
"$grab" "$id" "$out/vistrum-window.png" || fail "no picture of the window"

xdotool key alt+x
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Alt+X did not end the program"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=
expected=$(printf 'File=\r\nOwnWWL=JO65FR\r\nX=300\r\nY=200\r\n' | od -c)
actual=$(od -c < "$work/VISTRUM.INI")
[ "$actual" = "$expected" ] || fail "VISTRUM.INI after Exit: $(cat -A "$work/VISTRUM.INI")"
echo "x11_smoke: window placed, queried, pictured ($out/vistrum-window.png) and saved on Alt+X"
