#!/usr/bin/env bash
# A new user's first run in a real window under a virtual X server: no ROM and a fresh home. Each
# page, reached by keys, must look exactly as its row of the front screen's golden table; the ROM
# comes through the file dialog (a stand-in zenity answers it); Return starts the game. A second run
# goes through the settings and save pages with the command line's translation and save file: the
# volume, a key capture, an export of the --save slot, exports onto another slot's save, the command
# line's translation, the --save file and a backup (each refused), an import into the --save slot and
# a cancelled one, and quits through the quit question.
# A third run, as a new user again, meets the online services on the test server: the update entry,
# the served language, its download and loading.
#   front_xvfb.sh <launcher with the fixture's digest> <make-fixture-rom> <golden table> <work dir> <tls-serve>
set -uo pipefail
launcher=$1
make_fixture=$2
table=$3
work=$4
serve=$5
source "$(dirname "$0")/common.sh"
enter_work_dir "$work"
"$make_fixture" fixture.gba --save outside.sav || fail "no fixture"

# The stand-in dialog: answers from the queue file, one line per dialog; an empty queue is a cancel.
mkdir -p bin
cat > bin/zenity <<'SH'
#!/bin/sh
if [ "$1" = "--version" ]; then exit 0; fi
echo "$*" >> "$ZENITY_LOG"
answer=$(head -n 1 "$ZENITY_QUEUE" 2>/dev/null)
if [ -z "$answer" ]; then exit 1; fi
sed -i 1d "$ZENITY_QUEUE"
echo "$answer"
exit 0
SH
chmod +x bin/zenity
export PATH="$PWD/bin:$PATH" ZENITY_LOG="$PWD/zenity.log" ZENITY_QUEUE="$PWD/zenity.queue"
echo "$PWD/fixture.gba" > "$ZENITY_QUEUE"
export SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy SDL_FILE_DIALOG_DRIVER=zenity
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

start_launcher() {
  "$launcher" "$@" >out 2>err &
  pid=$!
  trap 'kill -TERM $pid 2>/dev/null' EXIT
  find_window
}
start_launcher

# This ImageMagick's import takes no -sample: the window's picture is sampled down by convert.
shot() {
  timeout 20 import -window "$window" ppm:- 2>/dev/null | convert - -sample 240x160 -depth 8 rgb:- 2>/dev/null | sha1sum | cut -c1-40
}
row() { awk -v n="$1" '$1 == n { print $2 }' "$table"; }
# expect_page <row>: the window shows the row's picture within 60 s (a hang guard).
expect_page() {
  local want
  want=$(row "$1")
  [ -n "$want" ] || fail "no row $1"
  wait_for 60 "the window never showed $1" shows "$want"
}
# dialog <key>: the key held until it opened one more file dialog (at most 30 s): a dialog whose
# answer shows the picture already shown (a second refusal, a cancel) changes nothing to wait for.
dialog() {
  hold "$1" 30 "no file dialog" lines "$(($(wc -l <zenity.log) + 1))" '' zenity.log
}

expect_page main/empty
press Down
press x
expect_page translation/offline
escape
press Down
press x
press Down
press Down
expect_page mode/classic
escape
press Down
press Down
press x
press x
expect_page about/failure
escape
for _ in 1 2 3 4; do press Up; done
press x
expect_page main/verified
grep -q "Game Boy Advance ROM" zenity.log || fail "the ROM dialog was not shown"

hold Return 60 "the game did not start" lines 1 "^Mode:" out
grep -q "^Mode:       Classic" out || fail "the game did not start in classic mode"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "the game ended with $status after SIGTERM"
cfg=home/.local/share/re-voraks-tellan/launcher/launcher.cfg
grep -qx "rom=$PWD/fixture.gba" "$cfg" || fail "launcher.cfg does not name the ROM"

# The game the front screen starts saves into custom.sav (--save): its slot 1 holds the outside save
# with its last byte changed, an older backup lies beside it, and no other slot has a file.
rm -f fixture.*sav fixture.bak
cp outside.sav custom.sav
printf '\001' | dd of=custom.sav bs=1 seek=32767 conv=notrunc 2>/dev/null
cp custom.sav slot-before.sav
cp outside.sav custom.bak
cp custom.bak backup-before.sav
printf 'msgid ""\nmsgstr ""\n' >my.po
cp my.po my.before
start_launcher --translation my.po --save custom.sav
sleep 1
press Up
press Up
press x
for _ in 1 2 3 4 5; do press Down; done
expect_page options/default
press Left
grep -qx "volume=90" "$cfg" || fail "the volume was not written at once"
press Up
press x
press Down
press Down
press Right
press Down
press Down
press Right
press Down
expect_page display/custom
press x
for _ in 1 2 3 4; do press Up; done
press x
press Right
press Down
press x
expect_page controls/keyboard-waiting
escape
press x
press Shift_L
grep -qx "key.select=Left Shift" "$cfg" || fail "the captured key was not written"
for _ in 1 2 3 4 5; do press Down; done
press Left
expect_page controls/keyboard-defaults
press x
press z
for _ in 1 2 3 4 5 6; do press Down; done
press x
press x
echo "$PWD/exported.sav" > "$ZENITY_QUEUE"
press x
press z
expect_page saves/rom
cmp -s exported.sav slot-before.sav || fail "the export is not the slot's save"
grep -q "Save (.sav)" zenity.log || fail "the export dialog was not shown"
# Exports onto slot 2's save, the command line's translation, the --save file itself and its backup
# are refused and leave each as it was. Slot 2 gets its file while the slot page (which shows no
# files) is open, so no picture changes under a key press. Each refusal after the first shows the
# picture already shown: each export waits for its dialog and then for its line on standard error.
press x
cp outside.sav custom.2.sav
cp custom.2.sav slot2-before.sav
refusals=0
for target in custom.2.sav my.po custom.sav custom.bak; do
  echo "$PWD/$target" > "$ZENITY_QUEUE"
  dialog x
  refusals=$((refusals + 1))
  wait_for 30 "the export onto $target was not refused" lines "$refusals" '^Export:     will not write the export' err
  expect_page slot/refused
  grep -q "^Export:     will not write the export $PWD/$target: it is the same file as" err ||
    fail "the export onto $target was not refused"
done
[ ! -s "$ZENITY_QUEUE" ] || fail "an export dialog was not shown"
cmp -s custom.2.sav slot2-before.sav || fail "an export wrote over slot 2's save"
cmp -s my.po my.before || fail "an export wrote over the command line's translation"
cmp -s custom.sav slot-before.sav || fail "an export wrote over the --save file"
cmp -s custom.bak backup-before.sav || fail "an export wrote over a backup"
rm custom.2.sav
press z
press Down
press x
press Down
expect_page slot/slot
press z
press Up
press x
for _ in 1 2 3; do press Down; done
echo "$PWD/outside.sav" > "$ZENITY_QUEUE"
press x
press x
cmp -s custom.sav outside.sav || fail "the import did not replace the --save slot"
cmp -s custom.bak slot-before.sav || fail "the slot's old save was not kept"
[ ! -e fixture.sav ] || fail "the import wrote the ROM's own slot instead of the --save one"
# A cancelled dialog shows nothing new: the key waits for the dialog, the slot is judged once the
# launcher has ended.
: > "$ZENITY_QUEUE"
dialog x
for _ in 1 2 3 4; do escape; done
press Left
xdotool keydown --window "$window" Return
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "the launcher ended with $status after its quit question"
cmp -s custom.sav outside.sav || fail "a cancelled import changed the slot"
grep -qx "volume=90" "$cfg" || fail "launcher.cfg does not keep the volume"

rm -f "$cfg"
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
mkfifo server-in
"$serve" ca.pem serve <server-in >server-out 2>server-err &
server_pid=$!
exec 3>server-in
within 60 test -s server-out
port=$(head -n1 server-out)
[ -n "$port" ] || fail "the test server gave no port"
export TELLAN_TEST_CA_FILE=$PWD/ca.pem TELLAN_TEST_RELEASE_API=https://127.0.0.1:$port \
  TELLAN_TEST_TRANSLATIONS_BASE=https://127.0.0.1:$port/
start_launcher
expect_page main/update-new-user
press Down
press x
# The page lists the served language once the index has come.
wait_for 60 "the served languages were not listed" shows_other_than "$(row translation/loading)"
press Down
expect_page translation/served
press x
downloaded=home/.local/share/re-voraks-tellan/launcher/fr.po
wait_for 60 "the downloaded translation was not chosen" grep -sqx "translation=$PWD/$downloaded" "$cfg"
grep -q "Traduction" "$downloaded" || fail "the downloaded file is not the served one"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "the launcher ended with $status after SIGTERM"
exec 3>&-
wait "$server_pid"
grep -qx "/po/fr.po" server-out || fail "the server was not asked for the file"
rm -rf "$work"
