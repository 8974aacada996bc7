#!/usr/bin/env bash
# Writes onto a FAT file system, which keeps no Unix modes: a FAT32 image made and mounted here
# through FUSE (root and /dev/fuse needed, else the test is skipped). Each file is written twice, the
# second time over the first, and must then hold the bytes the same write leaves in a plain folder,
# also after the image is mounted again. FAT32: the FUSE driver's FAT12/16 code mangles the long names
# of a subfolder that grows past its first cluster, which the test folders do.
#   writes_on_fat.sh <launcher with the fixture's digest> <make-fixture-rom> <platform-sdl3 tests>
#                    <launcher tests> <work dir>
set -euo pipefail
launcher=$1
make_fixture=$2
platform_tests=$3
launcher_tests=$4
parent=$5
source "$(dirname "$0")/common.sh"
export PATH="$PATH:/usr/sbin:/sbin"

if [ "$(id -u)" != 0 ] || [ ! -e /dev/fuse ]; then
  echo "SKIPPED: mounting a FAT image takes root and /dev/fuse"
  exit 77
fi
for tool in mkfs.fat fusefat fusermount mountpoint; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

mkdir -p "$parent"
work=$(mktemp -d "$parent/run.XXXXXX")
image="$work/fat.img"
mnt="$work/mnt"
unmount() {
  if mountpoint -q "$mnt"; then timeout 60 fusermount -u "$mnt" || timeout 60 umount -l "$mnt"; fi
}
# Never into the mount: if it could not be unmounted its contents are the image's, not ours to delete.
trap 'status=$?; cd /; unmount || true; rm -rf --one-file-system "$work"; exit $status' EXIT
mount_image() {
  timeout 60 fusefat -o rw+ "$image" "$mnt" >>"$work/fusefat.log" 2>&1 || fail "cannot mount $image"
  mountpoint -q "$mnt" || fail "$image is not mounted"
}

# The references, written the same way into a plain folder.
enter_work_dir "$work/plain"
plain=$PWD
"$make_fixture" g.gba
long_name="$(printf 'n%.0s' $(seq 246)).ppm"  # 250 bytes: too long for a temporary's suffix
run 0 timeout 300 "$launcher" g.gba --dump shot.ppm
run 0 timeout 300 "$launcher" g.gba dialogue_00030 --dump p.ppm
run 0 timeout 300 "$launcher" g.gba --export-template t.pot
run 0 timeout 300 "$launcher" g.gba --export-template part.pot dialogue:30-31
if cmp -s shot.ppm p.ppm || cmp -s t.pot part.pot; then fail "the second writes would not change the files"; fi

mkdir "$mnt"
timeout 60 mkfs.fat -F 32 -C "$image" 65536 >"$work/mkfs.log" 2>&1 || fail "mkfs.fat failed: $(cat "$work/mkfs.log")"
mount_image
timeout 60 cp g.gba "$mnt/g.gba"
# expect_file <name on the mount> <reference in the plain folder>
expect_file() { timeout 60 cmp -s "$mnt/$1" "$2" || fail "${1:0:40} does not hold what $2 does"; }
for name in shot.ppm "$long_name"; do
  run 0 timeout 300 "$launcher" "$mnt/g.gba" --dump "$mnt/$name"
  expect_file "$name" shot.ppm
  run 0 timeout 300 "$launcher" "$mnt/g.gba" dialogue_00030 --dump "$mnt/$name"
  expect_file "$name" p.ppm
done
run 0 timeout 300 "$launcher" "$mnt/g.gba" --export-template "$mnt/t.pot"
expect_file t.pot t.pot
run 0 timeout 300 "$launcher" "$mnt/g.gba" --export-template "$mnt/t.pot" dialogue:30-31
expect_file t.pot part.pot
# The ROM's name in capitals is the ROM itself on FAT, though the driver gives it an inode of its own.
run 1 timeout 300 "$launcher" "$mnt/g.gba" --export-template "$mnt/G.GBA"
grep -qF "will not write the template $mnt/G.GBA: it is the same file as the ROM $mnt/g.gba" err ||
  fail "the template over the ROM in capitals was not refused: $(cat err)"
expect_file g.gba g.gba
# So is its folder's name in capitals.
mkdir "$mnt/roms"
timeout 60 cp g.gba "$mnt/roms/g.gba"
run 1 timeout 300 "$launcher" "$mnt/roms/g.gba" --export-template "$mnt/ROMS/g.gba"
grep -qF "will not write the template $mnt/ROMS/g.gba: it is the same file as the ROM $mnt/roms/g.gba" err ||
  fail "the template over the ROM in a folder named in capitals was not refused: $(cat err)"
expect_file roms/g.gba g.gba

# A save slot through the game's save storage and the settings file through its writer: their own
# tests of a write over an earlier one, with their temporary folders on the mount.
mkdir "$mnt/tmp"
gtest() {
  local program=$1 case
  shift
  run 0 env TMPDIR="$mnt/tmp" timeout 600 "$program" --gtest_filter="$(IFS=:; echo "$*")"
  for case in "$@"; do grep -qx "\[       OK \] $case .*" out || fail "$case did not pass"; done
}
gtest "$platform_tests" FileStorage.WritesWholeThroughATemporaryFile FileStorage.NamesUpToTheLongestAFolderTakesAreWritten
gtest "$launcher_tests" Settings.ASecondWriteReplacesTheFirstWhole \
  Settings.AnUnreadableFileIsNamedWhenReadAndKeptAsBakByTheFirstWrite
[ -z "$(timeout 60 ls -A "$mnt/tmp")" ] || fail "a test folder was left on the mount"

# What was written is on the image, whole, and no temporary file was left beside it.
unmount || fail "cannot unmount $mnt"
mount_image
expect_file shot.ppm p.ppm
expect_file "$long_name" p.ppm
expect_file t.pot part.pot
[ "$(timeout 60 ls -A "$mnt" | sort)" = "$(printf '%s\n' g.gba "$long_name" roms shot.ppm t.pot tmp | sort)" ] ||
  fail "the mount holds other files: $(ls -A "$mnt")"
