#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The list of partial calls on a real X11 server (Xvfb) without a window
# manager: with a database of three stations, type a fragment, see the list
# drop down under the entry field, choose its second line with the arrows
# and Enter, and check that the window then shows, pixel for pixel, the
# results of that call typed whole and sent with Enter.
#   x11_partial.sh VISTRUM X11_GRAB VISTRUM_CALLDB OUT_DIR
# Exit 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
vistrum=$1 grab=$2 calldb=$3 out=$4
test_name=x11_partial
. "$(dirname "$0")/support/xvfb.sh"
xvfb_start

printf 'DL1AAA,JO62QM,JO50WC\nDL1AAB,JO50WC\nDL1ABA,JO65FR\n' >"$work/calls.txt"
"$calldb" build -o "$work/calls.dat" "$work/calls.txt" 2>"$work/build.log" || fail "build: $(cat "$work/build.log")"
printf 'File=calls.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=200\r\n' >"$work/VISTRUM.INI"
(cd "$work" && exec "$vistrum") 2>"$work/vistrum.log" &
app_pid=$!
id=$(find_window '^Vistrum$') || fail "no window titled Vistrum"
[ "$(wait_for_place "$id" 300,200)" = "300,200" ] || fail "the start-up work did not place the window"

# The result labels: both columns above the entry field's row.
results() { "$grab" "$id" "$1" 112 0 131 90 || fail "no picture of the results"; }
list_shown() { xdotool search --onlyvisible --name '^Vistrum partial calls$' >/dev/null 2>&1; }
wait_closed() {
  for _ in $(seq 50); do list_shown || return 0; sleep 0.1; done
  fail "the list stayed open"
}
results "$work/empty.png"

xdotool type --delay 20 "dl1a"
list=$(find_window '^Vistrum partial calls$') || fail "no list under the entry field"
# Under the entry field (left 8, bottom 117 in the window at 300,200).
[ "$(wait_for_place "$list" 308,317)" = "308,317" ] || fail "the list is not under the entry field"
"$grab" "$list" "$out/vistrum-partial-list.png" || fail "no picture of the list"
xdotool key Down Down Return
wait_closed
sleep 0.3
results "$work/chosen.png"

# The second line, nearest first from JO65FR: DL1ABA ~, DL1AAA 362 km.
xdotool type --delay 20 "dl1aaa"
find_window '^Vistrum partial calls$' >/dev/null || fail "no list for the whole call"
xdotool key Return
wait_closed
sleep 0.3
results "$work/typed.png"

cmp -s "$work/empty.png" "$work/chosen.png" && fail "choosing a line showed no results"
cmp -s "$work/chosen.png" "$work/typed.png" || fail "the chosen line's results differ from the typed call's"

xdotool key alt+x
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Alt+X did not end the program"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=
echo "x11_partial: list shown under the entry ($out/vistrum-partial-list.png), its second line chosen and queried"
