#!/usr/bin/env bash
# The files the launcher writes, named as a careless user or an attacker would: never a pipe or a
# device (also through a link), never another file the same run reads, and a write that fails leaves
# the old file whole. Pipes are made here; device nodes and a small full disk only when run as root.
#   written_files.sh <launcher with the fixture's digest> <make-fixture-rom> <work dir>
set -euo pipefail
launcher=$1
make_fixture=$2
work=$3
source "$(dirname "$0")/common.sh"
enter_work_dir "$work"
"$make_fixture" g.gba
cp g.gba rom.before
settings="$XDG_DATA_HOME/re-voraks-tellan/launcher/launcher.cfg"
mkdir -p "$(dirname "$settings")"

# A frame dump or a template never waits for a pipe's reader nor writes into a device: each is refused
# like a full disk, and stays what it was.
mkfifo f.pipe
ln -s f.pipe link.ppm
odd="f.pipe link.ppm"
if [ "$(id -u)" = 0 ] && mknod null c 1 3 2>/dev/null; then odd="$odd null"; fi
for target in $odd; do
  run 1 timeout 120 "$launcher" g.gba --dump "$target"
  expect_err "Error: cannot write $target: not a regular file"
  run 1 timeout 120 "$launcher" g.gba --export-template "$target"
  expect_err "Error: cannot write template $target: not a regular file"
  run 1 timeout 120 "$launcher" --dump "$target"
  expect_err "Error: cannot write $target: not a regular file"
done
[ -p f.pipe ] && [ -L link.ppm ] || fail "a pipe or the link to it was replaced"
[ ! -e null ] || [ -c null ] || fail "the device node was replaced"
# Nor over a file its owner made read-only (judged by its mode, so also when run as root).
printf x >ro.ppm
chmod 0444 ro.ppm
run 1 "$launcher" g.gba --dump ro.ppm
expect_err "Error: cannot write ro.ppm: the file is read-only"
run 1 "$launcher" g.gba --export-template ro.ppm
expect_err "Error: cannot write template ro.ppm: the file is read-only"
[ "$(cat ro.ppm)" = x ] && [ "$(stat -c %a ro.ppm)" = 444 ] || fail "a read-only file was replaced"
ls -A | grep -q '\.tmp$' && fail "a temporary file was left behind"

# No output is another input of the run: the translation, the settings file (by name, through a link,
# or a hard link).
printf 'msgid ""\nmsgstr ""\n' >t.po
cp t.po t.before
ln t.po hard.po
ln -s t.po soft.ppm
ln -s later.ppm d.ppm
cp t.po later.ppm.tmp
printf 'scale=2\n' >"$settings"
cp "$settings" settings.before
same() { expect_err "Error: will not write $1: it is the same file as $2"; }
run 1 "$launcher" g.gba --translation t.po --dump t.po
same "the frame dump t.po" "the translation t.po"
run 1 "$launcher" g.gba --translation t.po --export-template t.po
same "the template t.po" "the translation t.po"
run 1 "$launcher" g.gba --translation t.po --dump hard.po
same "the frame dump hard.po" "the translation t.po"
run 1 "$launcher" g.gba --translation t.po --export-template soft.ppm
same "the template soft.ppm" "the translation t.po"
# A save file that is the translation is refused before the game starts, so no save can reach it.
run 1 "$launcher" g.gba --translation t.po --save t.po --dump x.ppm
same "the save file of slot 1 of --save t.po" "the translation t.po"
run 1 "$launcher" g.gba --translation t.po --save hard.po --dump x.ppm
same "the save file of slot 1 of --save hard.po" "the translation t.po"
for args in "g.gba --dump" "g.gba --export-template" "--dump"; do
  run 1 "$launcher" $args "$settings"
  what="the frame dump"
  [ "${args#*--export-template}" = "$args" ] || what="the template"
  same "$what $settings" "the settings file $settings"
done
ln -s "$settings" cfg-link.pot
run 1 "$launcher" g.gba --export-template cfg-link.pot
same "the template cfg-link.pot" "the settings file $settings"
# Nor over a backup an import keeps, a slot past the game's, or a name of the run in other letter case
# (the same file on FAT), also relative names of files not made yet.
cp g.gba g.before
run 1 "$launcher" g.gba --dump g.bak
same "the frame dump g.bak" "the backup of the save file of slot 1 g.bak"
run 1 "$launcher" g.gba --slots 2 --dump g.5.sav
same "the frame dump g.5.sav" "the save file of slot 5 g.5.sav"
run 1 "$launcher" g.gba --export-template G.GBA
same "the template G.GBA" "the ROM g.gba"
run 1 "$launcher" g.gba --dump ./G.SAV
same "the frame dump ./G.SAV" "the save file of slot 1 g.sav"
cmp -s g.gba g.before || fail "the ROM was overwritten"
for name in g.bak g.5.sav G.GBA G.SAV; do [ ! -e "$name" ] || fail "a refused write made $name"; done
rm g.before
# Without a ROM the front screen's picture is refused over the command line's files too: the game it
# starts reads that translation and saves into the slots named from --save.
printf 'a save' >custom.sav
cp custom.sav custom.before
run 1 "$launcher" --translation t.po --dump t.po
same "the frame dump t.po" "the command line's translation t.po"
run 1 "$launcher" --save custom.sav --dump custom.sav
same "the frame dump custom.sav" "the save file of slot 1 of --save custom.sav"
run 1 "$launcher" --save custom.sav --dump custom.auto.sav
same "the frame dump custom.auto.sav" "the autosave file of --save custom.auto.sav"
run 1 "$launcher" --save custom.sav --dump custom.3.bak
same "the frame dump custom.3.bak" "the backup of the save file of slot 3 of --save custom.3.bak"
cmp -s custom.sav custom.before || fail "the --save file was overwritten"
[ ! -e custom.auto.sav ] && [ ! -e custom.3.bak ] || fail "a refused front-screen dump wrote a file"
cmp -s t.po t.before || fail "a translation was overwritten"
cmp -s "$settings" settings.before || fail "the settings file was overwritten"
[ ! -e later.ppm ] && [ ! -e x.ppm ] || fail "a refused run wrote a file"
cmp -s g.gba rom.before || fail "the ROM changed"

# A file named like a temporary file is no write's own: a dump through a link to a file not made yet
# is written, and the translation named like the dump's old temporary file stays as it was.
run 0 "$launcher" g.gba --translation later.ppm.tmp --dump d.ppm
[ -L d.ppm ] && [ -s later.ppm ] || fail "the dump through a link was not written"
cmp -s later.ppm.tmp t.before || fail "a file named like a temporary file was overwritten"

# A write that fails for want of space leaves the old file whole and no temporary file behind.
if [ "$(id -u)" = 0 ]; then
  mkdir full
  if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
    trap 'umount "$work/full" 2>/dev/null || true' EXIT
    printf x >full/old.pot
    printf x >full/old.ppm
    dd if=/dev/urandom of=full/fill bs=4k count=12 2>/dev/null
    run 1 "$launcher" g.gba --export-template full/old.pot
    expect_err "Error: cannot write template full/old.pot: No space left on device; the old file was kept"
    run 1 "$launcher" g.gba --dump full/old.ppm
    expect_err "Error: cannot write full/old.ppm: No space left on device; the old file was kept"
    [ "$(cat full/old.pot)" = x ] && [ "$(cat full/old.ppm)" = x ] || fail "a failed write destroyed the old file"
    [ "$(ls full)" = "fill
old.pot
old.ppm" ] || fail "a failed write left a file behind"
    umount full
    trap - EXIT
  fi
fi

rm -rf "$work"
