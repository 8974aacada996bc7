#!/usr/bin/env bash
# A save from the pause menu in a real window, onto a save path that is a pipe made here (and, as
# root, a device node): the save is refused with its report, the game goes on, and neither is
# replaced by a plain file. Then a save onto a regular file through a link writes the link's target,
# and one onto a file made read-only is refused like the pipe.
#   save_xvfb.sh <launcher with the fixture's digest> <make-fixture-rom> <work dir>
set -uo pipefail
launcher=$1
make_fixture=$2
work=$3
source "$(dirname "$0")/common.sh"
enter_work_dir "$work"
"$make_fixture" g.gba || fail "no fixture"
export SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

shot() { timeout 20 import -window "$window" -depth 8 rgb:- 2>/dev/null | sha1sum | cut -c1-40; }
# save_to <save path> <what> <command...>: starts the game in the first room with one slot and saves
# from the pause menu (Start, the save row, yes), holding the last key until the command sees the
# save's outcome (a report or a file: the picture after it need not change); the launcher's output
# is in ./out and ./err.
save_to() {
  local path=$1
  shift
  "$launcher" g.gba --room --slots 1 --save "$path" >out 2>err &
  pid=$!
  trap 'kill -TERM $pid 2>/dev/null' EXIT
  find_window
  sleep 1
  press Return
  sleep 2
  for _ in 1 2 3 4 5; do press Down; done
  press x
  sleep 1
  hold x 60 "$@"
}
# stop: the game still runs, and ends on SIGTERM.
stop() {
  kill -0 "$pid" 2>/dev/null || fail "the game ended after the save"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  trap - EXIT
  [ "$status" = 0 ] || fail "the game ended with $status after SIGTERM"
}

mkfifo f.sav
targets="f.sav"
if [ "$(id -u)" = 0 ] && mknod null.sav c 1 3 2>/dev/null; then targets="$targets null.sav"; fi
for target in $targets; do
  save_to "$PWD/$target" "no refusal for $target" lines 1 "^Save:       cannot write" err
  grep -qx "Save:       cannot write the save: $PWD/$target: not a regular file" err || fail "no refusal for $target"
  stop
done
[ -p f.sav ] || fail "the pipe was replaced"
[ ! -e null.sav ] || [ -c null.sav ] || fail "the device node was replaced"

# The same save onto an ordinary file, through a link: the target holds the save, the link stays.
ln -s kept.sav link.sav
save_to "$PWD/link.sav" "the save was not written" test -s kept.sav
[ "$(stat -c %s kept.sav 2>/dev/null)" = 32768 ] || fail "the save was not written"
[ -L link.sav ] || fail "the link was replaced"
stop

# A save the user made read-only is refused with its report, the game goes on, and the file stays
# as it was (judged by its mode, so also when run as root).
cp kept.sav ro.sav
chmod 0444 ro.sav
save_to "$PWD/ro.sav" "no refusal for ro.sav" lines 1 "^Save:       cannot write" err
grep -qx "Save:       cannot write the save: $PWD/ro.sav: the file is read-only" err || fail "no refusal for ro.sav"
cmp -s kept.sav ro.sav && [ "$(stat -c %a ro.sav)" = 444 ] || fail "the read-only save was replaced"
stop
rm -rf "$work"
