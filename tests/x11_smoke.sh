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
test_name=x11_smoke
. "$(dirname "$0")/support/xvfb.sh"
xvfb_start

printf 'File=\r\nOwnWWL=JO65FR\r\nX=300\r\nY=200\r\n' > "$work/VISTRUM.INI"
(cd "$work" && exec "$vistrum") 2>"$work/vistrum.log" &
app_pid=$!

id=$(find_window '^Vistrum$') || fail "no window titled Vistrum"
# The start-up work runs on the first activation and moves the window. No
# window manager runs here and nothing else gives the window the focus: the
# program asks for its own activation.
place=$(wait_for_place "$id" 300,200)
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
