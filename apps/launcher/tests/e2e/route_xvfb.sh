#!/usr/bin/env bash
# The fixture played in a real window under a virtual X server, from the front screen's Play to a
# won and a lost battle, a save from the pause menu, the pause menu's quit back to the front screen
# and a second Play that continues the save. It follows the route that testing/route replays
# headless: each "wait" expects the route's picture, each "press" holds a key until the picture
# changes, each "hold" holds it until the route's picture shows, each "until" taps it until then. Then the save in slot 1 must hold
# the state the headless replay wrote.
#   route_xvfb.sh <launcher with the fixture's digest> <make-fixture-rom> <route.txt> <frames.txt> <work dir>
set -uo pipefail
launcher=$1
make_fixture=$2
route=$3
frames=$4
work=$5
source "$(dirname "$0")/common.sh"
enter_work_dir "$work"
"$make_fixture" fixture.gba --save fixture.sav || fail "no fixture"
export SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# An enhanced game (its pause menu quits to the front screen) without autosave, as the replay
# plays it, in a window of scale 1; the ROM is remembered, so Play is the front screen's cursor.
# While the run waits for a picture it holds the fast-forward key (four steps a frame).
cfg_dir=home/.local/share/re-voraks-tellan/launcher
mkdir -p "$cfg_dir"
printf 'rom=%s\nmode=enhanced\nautosave=0\nscale=1\nfast-forward=4\n' "$PWD/fixture.gba" > "$cfg_dir/launcher.cfg"

"$launcher" >out 2>err &
pid=$!
trap 'kill -TERM $pid 2>/dev/null' EXIT
find_window

# A picture: the window (240 x 160 at scale 1) as raw RGB, 720 bytes a row. The top rows 0 to 9,
# where the fast-forward marker stands, are always left out (black), as the replay leaves them
# out; with rows "a-b" in $masked, those rows too, as the route's line says. One import and a dd
# write cost far less than a second ImageMagick pass.
truncate -s 115200 zeros
masked=
shot() {
  timeout 20 import -window "$window" -depth 8 rgb:shot.rgb 2>/dev/null
  dd if=zeros of=shot.rgb bs=720 count=10 conv=notrunc status=none
  if [ -n "$masked" ]; then
    dd if=zeros of=shot.rgb bs=720 count=$((${masked#*-} - ${masked%-*} + 1)) seek="${masked%-*}" conv=notrunc \
      status=none
  fi
  sha1sum < shot.rgb | cut -c1-40
}
golden() { awk -v n="$1" '$1 == n { print $2 }' "$frames"; }
key_of() {
  case $1 in
    up) echo Up ;; down) echo Down ;; left) echo Left ;; right) echo Right ;;
    a) echo x ;; b) echo z ;; start) echo Return ;; *) fail "no button $1" ;;
  esac
}
# A picture of the route may show for a few frames only: it is looked for more often.
poll_seconds=0.05
# until_shows <picture>: true once the window shows it; gives up after 60 s (a hang guard).
until_shows() {
  local want
  want=$(golden "$1")
  [ -n "$want" ] || fail "no picture $1"
  within 60 shows "$want" && return 0
  import -window "$window" "missed-$1.png" 2>/dev/null
  fail "the window never showed $1"
}
# tap <key>: one short press (the tapping loop of "until" tries again if a tap was not seen).
tap() {
  xdotool keydown --window "$window" "$1"
  sleep 0.05
  xdotool keyup --window "$window" "$1"
}
# tapped_until <key> <digest>: true once the window shows the picture, the key tapped after each look.
tapped_until() {
  shows "$2" && return 0
  tap "$1"
  sleep 0.05
  return 1
}
# played <games>: true once the launcher has reported that many games, Return tapped after each
# look (a key held into the game would reach it as Start).
played() {
  lines "$1" '^Mode:' out && return 0
  xdotool key --window "$window" Return
  return 1
}

# fast on|off: the fast-forward key held or let go (only in a game, never on the front screen,
# and never during a press, which must not last long enough to repeat).
fast_held=0
fast() {
  if [ "$1" = on ] && [ $fast_held = 0 ]; then
    xdotool keydown --window "$window" space
    fast_held=1
  elif [ "$1" = off ] && [ $fast_held = 1 ]; then
    xdotool keyup --window "$window" space
    fast_held=0
  fi
}

games=0
line_number=0
while read -r verb first second rest; do
  line_number=$((line_number + 1))
  masked=$(echo "$first $second $rest" | grep -o 'rows=[0-9]*-[0-9]*' | cut -c6-)
  case $verb in
    '' | '#'*) continue ;;
    play | press) fast off ;;
    *) fast on ;;
  esac
  echo "${SECONDS}s: $verb $first $second"
  case $verb in
    play)
      # Return on the front screen's Play (its cursor), until the launcher reports the game.
      games=$((games + 1))
      wait_for 60 "Play did not start game $games" played "$games"
      ;;
    wait) until_shows "$first" ;;
    # A box that the next tap ends: only the replay, whose taps are in step with the game, stops on it.
    glimpse) ;;
    press) press "$(key_of "$first")" ;;
    until)
      # Tapped until the picture shows; each tap waits for the game.
      want=$(golden "$second")
      [ -n "$want" ] || fail "no picture $second"
      wait_for 120 "the window never showed $second" tapped_until "$(key_of "$first")" "$want"
      ;;
    hold)
      xdotool keydown --window "$window" "$(key_of "$first")"
      until_shows "$second"
      xdotool keyup --window "$window" "$(key_of "$first")"
      ;;
    *) fail "route line $line_number: $verb" ;;
  esac
done < "$route"
fast off
echo "${SECONDS}s: the route's end"

# The save of slot 1: the state block of its first copy, as the replay wrote it.
read -r offset digest <<< "$(awk '$1 == "state" { print $2, $3 }' "$frames")"
[ -n "$digest" ] || fail "no state digest"
got=$(dd if=fixture.sav bs=1 skip="$offset" count=16144 2>/dev/null | sha1sum | cut -c1-40)
[ "$got" = "$digest" ] || fail "slot 1 does not hold the replay's state"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "the launcher ended with $status after SIGTERM"
rm -rf "$work"
