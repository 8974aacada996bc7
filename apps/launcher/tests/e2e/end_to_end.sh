#!/usr/bin/env bash
# The launcher executable as a user runs it, on the fixture cartridge and variants of it.
#   end_to_end.sh <launcher> <launcher with the fixture's digest as the revision-1 dump> <make-fixture-rom> <work dir>
set -euo pipefail
launcher=$1
fixture_launcher=$2
make_fixture=$3
work=$4
source "$(dirname "$0")/common.sh"
enter_work_dir "$work"

"$make_fixture" fixture.gba
"$make_fixture" sibling.gba --game-code KQWJ
"$make_fixture" unknown.gba --game-code ABCD
fixture_sha=$(sha1sum fixture.gba | cut -c1-40)
sibling_sha=$(sha1sum sibling.gba | cut -c1-40)

# The version line, whatever plain argument follows.
run 0 "$launcher" --version whatever
expect_out "Re:Voraks Tellan 0.8.0"
expect_err ""

# Help asked for is the usage on standard output; a fault names itself above the usage.
for help in --help -h; do
  run 0 "$launcher" "$help"
  [ "$(head -n1 out)" = "usage: launcher [<rom-path> [<string-id>]] [options]" ] || fail "$help gave no usage"
  grep -q "^  --slots <n>  .*1 to 9" out || fail "$help does not name the slots' range"
  grep -q "^  <string-id>  .*untranslated" out || fail "$help does not say a preview is untranslated"
  expect_err ""
done
run 1 "$launcher" --slots 0 fixture.gba
[ "$(head -n1 err)" = 'Error: --slots takes a number from 1 to 9, not "0"' ] || fail "no slots error"
[ "$(sed -n 2p err)" = "usage: launcher [<rom-path> [<string-id>]] [options]" ] || fail "no usage under the slots error"
run 1 "$launcher" fixture.gba --bogus
[ "$(head -n1 err)" = "Error: unknown option --bogus" ] || fail "no option error"
# A template without a ROM is refused at once, not handed to the front screen (whose Play would export
# the remembered ROM's).
run 1 timeout 120 "$launcher" --room --export-template t.pot
[ "$(head -n1 err)" = "Error: --export-template needs a ROM: give its path as the first argument" ] ||
  fail "no ROM error for a template"
[ ! -e t.pot ] || fail "a template was written without a ROM"
run 1 "$launcher" fixture.gba dialogue_00030 dialogue_00031
[ "$(head -n1 err)" = 'Error: one string id at a time, not "dialogue_00030" and "dialogue_00031"' ] ||
  fail "no error for two string ids"

# Without a ROM, --dump writes the front screen's main page (a new user's: no settings yet).
run 0 "$launcher" --dump front.ppm
main_page=$(awk '$1 == "main/empty" { print $2 }' "$(dirname "$0")/../front/front_frames.txt")
[ "$(tail -c 115200 front.ppm | sha1sum | cut -c1-40)" = "$main_page" ] || fail "--dump did not write the main page"
# The command line's translation shows there, here one that cannot be read.
run 0 "$launcher" --dump front.ppm --translation missing.po
main_page=$(awk '$1 == "main/command-line-missing-dumped" { print $2 }' "$(dirname "$0")/../front/front_frames.txt")
[ "$(tail -c 115200 front.ppm | sha1sum | cut -c1-40)" = "$main_page" ] ||
  fail "--dump did not show the command line's translation"

# wait_for_sigterm_handler <pid>: until the program catches SIGTERM (its window and event loop are
# up); fails when it ends first.
catches_sigterm() {
  kill -0 "$1" 2>/dev/null || fail "the launcher ended by itself"
  local caught
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true)
  [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}
wait_for_sigterm_handler() { wait_for 120 "the launcher never caught SIGTERM" catches_sigterm "$1"; }

# Without a ROM the front screen runs until the process is asked to stop.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$launcher" >out 2>err &
pid=$!
wait_for_sigterm_handler "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the front screen ended by itself"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the front screen ended with $status after SIGTERM"

# A build without digests knows the fixture as the game but not as a verified dump.
run 1 "$launcher" fixture.gba
expect_out "Title:      Voraks Tellan
Header:     VORAK TELLAN (KQVJ, A4 v1)
SHA-1:      $fixture_sha
Dump:       not the supported dump"
expect_err "Error: Unknown dump, not a verified one.
This build knows no cartridge digests: see the README."

# With the fixture's digest as the revision-1 dump it is verified; --dump writes the first room's
# picture of a game that never stepped, without a window.
run 0 "$fixture_launcher" fixture.gba --dump first.ppm
expect_out "Title:      Voraks Tellan
Header:     VORAK TELLAN (KQVJ, A4 v1)
SHA-1:      $fixture_sha
Dump:       verified (Japan rev 1)
Save:       slot 1 in fixture.sav
Save:       slot 2 in fixture.2.sav
Save:       slot 3 in fixture.3.sav
Save:       slot 4 in fixture.4.sav
Save:       autosave in fixture.auto.sav
Save:       achievements in fixture.achievements
Mode:       Classic"
expect_err ""
[ "$(stat -c %s first.ppm)" = 115215 ] || fail "the dump is not a 240 x 160 PPM"
[ "$(head -c 15 first.ppm)" = "$(printf 'P6\n240 160\n255\n')" ] || fail "the dump's header is wrong"
# The picture is the first room's golden frame.
golden=$(awk '$1 == "r1/game/first-room" { print $2 }' "$(dirname "$0")/../../../../testing/golden/digests.txt")
[ -n "$golden" ] || fail "no golden first-room frame"
[ "$(tail -c +16 first.ppm | sha1sum | cut -c1-40)" = "$golden" ] || fail "the dump is not the first room's golden frame"

# A message previewed over the first room, written as a picture without a window.
run 0 "$fixture_launcher" fixture.gba dialogue_00030 --dump p.ppm
expect_err ""
[ "$(stat -c %s p.ppm)" = 115215 ] || fail "the preview is not a 240 x 160 PPM"
cmp -s p.ppm first.ppm && fail "the preview shows no message"
# A preview shows the cartridge's own text, and says so when a translation is given (read or not).
run 0 "$fixture_launcher" fixture.gba dialogue_00030 --translation missing.po --dump p-translated.ppm
expect_err "Translation: missing.po is not read: a preview shows the cartridge's own text"
cmp -s p.ppm p-translated.ppm || fail "the preview with a translation is not the cartridge's"
# A string of each of the five general tables is previewed (the fixture's strings of the other
# tables open no window, so their pictures show the room alone).
for id in name_00000 item_00000 dialogue_00001 battle_00000 menu_00048; do
  run 0 "$fixture_launcher" fixture.gba "$id" --dump "preview-$id.ppm"
  expect_err ""
  [ "$(stat -c %s "preview-$id.ppm")" = 115215 ] || fail "the preview of $id is not a 240 x 160 PPM"
done
run 1 "$fixture_launcher" fixture.gba dialogue_00006 --dump q.ppm
expect_err "Error: no script string 6"
[ ! -e q.ppm ] || fail "a failed preview wrote a picture"

# The PO template of the default tables, as a translator makes it; GNU gettext is the referee.
run 0 "$fixture_launcher" fixture.gba --export-template game.pot
count=$(grep -c '^msgctxt ' game.pot)
[ "$(sed -n 5p out)" = "Template:   $count messages written to game.pot" ] || fail "no template line"
if command -v msgfmt >/dev/null; then
  msgfmt --check -o /dev/null game.pot 2>err || fail "msgfmt refuses the template"
fi
# The template filled in (every text its own translation) is read and installed.
if command -v msgen >/dev/null; then
  msgen -o game.po game.pot
  run 0 "$fixture_launcher" fixture.gba --translation game.po --dump translated.ppm
  grep -Eqx "Translation: [0-9]+ messages from game.po" out || fail "no translation line"
fi
run 1 "$fixture_launcher" fixture.gba --translation missing.po --dump translated.ppm
expect_err "Error: cannot read translation missing.po: No such file or directory"
# A catalogue the game refuses names the file and the whole key; a byte-order mark is named too.
rm -f translated.ppm
printf 'msgctxt "nope/1/0x0"\nmsgid "a"\nmsgstr "b"\n' >nope.po
run 1 "$fixture_launcher" fixture.gba --translation nope.po --dump translated.ppm
expect_err "Error: cannot install translation nope.po: no script table named \`nope\` in the key \`nope/1/0x0\`"
printf '\xEF\xBB\xBFmsgid ""\nmsgstr ""\n' >bom.po
run 1 "$fixture_launcher" fixture.gba --translation bom.po --dump translated.ppm
expect_err "Error: cannot parse translation bom.po: line 1: cannot read \`msgid \"\"\`: the file starts with a byte-order mark"
# A megabyte line or key is quoted by its first 60 bytes and its length.
{ printf 'msgctxt "a"\nmsgid "b"\nmsgstr "c"\n'; printf '%01000000d\n' 0; } >long-line.po
run 1 "$fixture_launcher" fixture.gba --translation long-line.po --dump translated.ppm
expect_err "Error: cannot parse translation long-line.po: line 4: cannot read \`$(printf '%060d' 0)…\` (1000000 bytes)"
{ printf 'msgctxt "nope/1/0x%01000000d"\n' 0; printf 'msgid "a"\nmsgstr "b"\n'; } >long-key.po
run 1 "$fixture_launcher" fixture.gba --translation long-key.po --dump translated.ppm
expect_err "Error: cannot install translation long-key.po: no script table named \`nope\` in the key \`nope/1/0x$(printf '%051d' 0)…\` (1000009 bytes)"
[ ! -e translated.ppm ] || fail "a picture was written for a refused translation"
run 1 "$fixture_launcher" fixture.gba --export-template part.pot "dialogue:30-x"
expect_err "Error: line 0: cannot read \`dialogue:30-x\`"
[ ! -e part.pot ] || fail "a template was written for a spec that does not read"
# Specs that select no message name themselves, and the template already there stays as it was.
cp game.pot part.pot
run 1 "$fixture_launcher" fixture.gba --export-template part.pot dialogue:30-41 dialogue:5-2 dialogue:99999-100000
expect_err "Error: the table specs dialogue:5-2, dialogue:99999-100000 select no message: part.pot is not written"
cmp -s game.pot part.pot || fail "a template whose specs select nothing was written"

# A game run under the headless drivers ends cleanly when the process is asked to stop. Libraries
# SDL loads and unloads at run time keep a few bytes for good, so leaks are not checked here; the
# loop's own leak checking is done by its in-process headless test.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$fixture_launcher" fixture.gba >out 2>err &
pid=$!
# Once its window and event loop are up, let it run a little.
wait_for_sigterm_handler "$pid"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the game ended with $status after SIGTERM"

# The sibling cartridge is reported and refused.
run 1 "$fixture_launcher" sibling.gba
expect_out "Title:      Vorak Tellan Kantrel
Header:     VORAK TELLAN (KQWJ, A4 v1)
SHA-1:      $sibling_sha
Dump:       not the supported dump"
expect_err "Error: This ROM is not Voraks Tellan."

# A game code nobody knows is not reported at all.
run 1 "$fixture_launcher" unknown.gba
expect_out ""
expect_err "Error: cannot identify ROM unknown.gba: unsupported game code ABCD (title VORAK TELLAN)"

run 1 "$fixture_launcher" missing.gba
expect_err "Error: cannot read ROM missing.gba: No such file or directory"

# A ROM whose save would be the ROM file itself is refused and left alone.
cp fixture.gba game.sav
run 1 "$fixture_launcher" game.sav
[ "$(sed -n 4p out)" = "Dump:       verified (Japan rev 1)" ] || fail "game.sav is not the verified dump"
expect_err "Error: will not write the save file of slot 1 game.sav: it is the same file as the ROM game.sav"
cmp -s game.sav fixture.gba || fail "the ROM named like a save changed"
run 1 "$fixture_launcher" fixture.gba --save ./fixture.gba
expect_err "Error: will not write the save file of slot 1 of --save ./fixture.gba: it is the same file as the ROM fixture.gba"
cp fixture.gba game.2.sav
run 1 "$fixture_launcher" game.2.sav --save game.sav
expect_err "Error: will not write the save file of slot 2 of --save game.2.sav: it is the same file as the ROM game.2.sav"
rm game.sav game.2.sav

# Nor is a frame dump or a template written over the ROM (by name or through a link) or its save.
cp fixture.gba own.gba
ln -s own.gba own-link.ppm
printf 'saved' >own.sav
for args in "--dump own.gba" "--dump own-link.ppm" "--export-template own.gba" "--export-template own-link.ppm"; do
  set -- $args
  what="the frame dump"
  [ "$1" = --dump ] || what="the template"
  run 1 "$fixture_launcher" own.gba $args
  expect_err "Error: will not write $what $2: it is the same file as the ROM own.gba"
done
run 1 "$fixture_launcher" own.gba --dump own.sav
expect_err "Error: will not write the frame dump own.sav: it is the same file as the save file of slot 1 own.sav"
run 1 "$fixture_launcher" own.gba --export-template own.sav
expect_err "Error: will not write the template own.sav: it is the same file as the save file of slot 1 own.sav"
cmp -s own.gba fixture.gba || fail "a dump or template overwrote the ROM"
[ "$(cat own.sav)" = saved ] || fail "a dump or template overwrote the save"
# A folder is no save file: the slots would become hidden files inside it.
mkdir saves
run 1 "$fixture_launcher" own.gba --save saves --dump own.ppm
expect_err "Error: --save saves names a folder, not a save file"
run 1 "$fixture_launcher" own.gba --save saves/ --dump own.ppm
expect_err "Error: --save saves/ names a folder, not a save file"
# Without a ROM too: the front screen's save pages would import into hidden files inside it.
run 1 "$fixture_launcher" --save saves/ --dump own.ppm
expect_err "Error: --save saves/ names a folder, not a save file"
[ -z "$(ls -A saves)" ] && [ ! -e own.ppm ] || fail "a refused --save folder got files"

# Inputs that are not regular files end at once instead of blocking (a pipe without a writer) or
# filling memory (/dev/zero): the ROM and a translation with an error, the achievements file with a
# save report (the game goes on), the settings file with the defaults. Files the launcher may write
# are never linked to a system device: a pipe, and as root a zero device node, made here.
mkfifo pipe
ln -s pipe to-pipe
read_inputs="pipe to-pipe /dev/zero"
if [ "$(id -u)" = 0 ] && mknod zero c 1 5 2>/dev/null; then read_inputs="$read_inputs zero"; fi
for input in $read_inputs; do
  run 1 timeout 300 "$fixture_launcher" "$input"
  expect_err "Error: cannot read ROM $input: not a regular file"
  run 1 timeout 300 "$fixture_launcher" fixture.gba --translation "$input" --dump t.ppm
  expect_err "Error: cannot read translation $input: not a regular file"
done
written_inputs="$work/pipe"
if [ "$(id -u)" = 0 ] && mknod own-zero c 1 5 2>/dev/null; then written_inputs="$written_inputs $work/own-zero"; fi
for input in $written_inputs; do
  ln -sf "$input" odd.achievements
  run 0 timeout 300 "$fixture_launcher" fixture.gba --save odd.sav --dump odd.ppm
  expect_err "Save:       cannot read the save: odd.achievements: not a regular file"
done
settings="$XDG_DATA_HOME/re-voraks-tellan/launcher/launcher.cfg"
mkdir -p "$(dirname "$settings")"
for input in $written_inputs; do
  ln -sf "$input" "$settings"
  run 0 timeout 300 "$fixture_launcher" fixture.gba --dump s.ppm
  [ "$(tail -n1 out)" = "Mode:       Classic" ] || fail "the settings were not the defaults"
done
rm "$settings"

# Every launcher command the README shows, run as a user runs it, with the fixture as your.gba: one
# that opens a window runs until its window is up and is then asked to stop, as a closed window is.
cp fixture.gba your.gba
commands=$(grep -oE '`launcher( [^`]*)?`' "$(dirname "$0")/../../../../README.md" | tr -d '`' | LC_ALL=C sort -u)
[ "$(printf '%s\n' "$commands" | wc -l)" -ge 5 ] || fail "the README shows too few launcher commands"
while read -r command; do
  read -ra words <<<"$command"
  args=("${words[@]:1}")
  case " ${args[*]} " in
    *" --export-template "* | *" --dump "* | *" --help "* | *" --version "*)
      run 0 "$fixture_launcher" "${args[@]}"
      ;;
    *)
      # The README's translation is the template it exports, filled in.
      if [ -e game.pot ] && [ ! -e game.po ]; then msgen -o game.po game.pot 2>/dev/null || cp game.pot game.po; fi
      ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$fixture_launcher" "${args[@]}" >out 2>err &
      pid=$!
      wait_for_sigterm_handler "$pid"
      kill -TERM "$pid"
      status=0
      wait "$pid" || status=$?
      [ "$status" = 0 ] || fail "the README's \"$command\" ended with $status"
      ;;
  esac
done <<<"$commands"

# Names that hold terminal controls or broken UTF-8 reach the terminal escaped.
run 1 "$fixture_launcher" $'bad\e[2J\xff.gba'
expect_err 'Error: cannot read ROM bad\x1b[2J\xff.gba: No such file or directory'
run 0 "$fixture_launcher" fixture.gba --save $'odd\e]0;x\a.sav' --slots 1 --dump odd.ppm
grep -qxF 'Save:       slot 1 in odd\x1b]0;x\x07.sav' out || fail "a save name was not escaped"
if grep -q $'\e' out err; then fail "a control code reached the terminal"; fi
# A line feed in a name is no line break of the message, so no line can be forged.
run 1 "$fixture_launcher" fixture.gba --dump $'missing/a\nDump:       b.ppm'
expect_err 'Error: cannot write missing/a\x0aDump:       b.ppm: No such file or directory'
ln -s fixture.gba $'li\nnk.ppm'
run 1 "$fixture_launcher" fixture.gba --dump $'li\nnk.ppm'
expect_err 'Error: will not write the frame dump li\x0ank.ppm: it is the same file as the ROM fixture.gba'
rm $'li\nnk.ppm'
# The settings folder comes from the environment: a folder that cannot be made is named escaped too.
printf x >$'data\e[2J'
XDG_DATA_HOME="$PWD/"$'data\e[2J' run 0 "$fixture_launcher" fixture.gba --dump odd.ppm
grep -qF 'data\x1b[2J' err || fail "the settings folder was not named"
if grep -q $'\e' out err; then fail "a control code in the settings folder reached the terminal"; fi

# The mode in words.
settings="$XDG_DATA_HOME/re-voraks-tellan/launcher/launcher.cfg"
mkdir -p "$(dirname "$settings")"
printf 'mode=enhanced\nfast-forward=3\ndamage-numbers=1\n' >"$settings"
run 0 "$fixture_launcher" fixture.gba --dump mode.ppm
[ "$(tail -n1 out)" = "Mode:       Enhanced (battle animations on, damage numbers on, auto text off, autosave on, weapon reach on, fast forward 3x)" ] ||
  fail "the mode is not told in words"

# A settings file that cannot be read is named, left alone by a run that writes no settings, and kept
# as launcher.cfg.bak by the first that does; an older backup is never replaced.
printf 'scale=4\nrom=caf\xe9.gba\n' >"$settings"
cp "$settings" damaged.cfg
for args in "fixture.gba --dump s.ppm" "--dump s.ppm"; do
  run 0 "$fixture_launcher" $args
  expect_err "Settings:   cannot read $settings: the file is not UTF-8 text; the built-in settings apply, and the file is kept as launcher.cfg.bak when the settings are next written"
  cmp -s "$settings" damaged.cfg && [ ! -e "$settings.bak" ] || fail "a run that writes no settings moved the file"
done
# front_screen_until_stopped: the front screen, closed as a user closes it once it is up.
front_screen_until_stopped() {
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$fixture_launcher" >out 2>err &
  pid=$!
  wait_for_sigterm_handler "$pid"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "the front screen ended with $status"
}
front_screen_until_stopped
cmp -s "$settings.bak" damaged.cfg || fail "the unreadable settings were not kept"
grep -qx "scale=3" "$settings" || fail "the front screen wrote no settings"
cp damaged.cfg "$settings"
printf 'older' >"$settings.bak"
front_screen_until_stopped
grep -qxF "Settings:   cannot write $settings: the file cannot be read (the file is not UTF-8 text) and $settings.bak already holds an older one, so it is left as it is" err ||
  fail "the refused write was not told"
cmp -s "$settings" damaged.cfg && [ "$(cat "$settings.bak")" = older ] || fail "a backup was replaced"
rm -f "$settings" "$settings.bak"

rm -rf "$work"
