#!/usr/bin/env bash
# The tool on the fixture cartridge in a build without digest settings, and on images it refuses.
#   fixture_without_digests.sh <identify-rom> <make-fixture-rom> <work dir>
set -euo pipefail
identify=$1
make_fixture=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
"$make_fixture" "$work/fixture.gba"
report=$("$identify" "$work/fixture.gba")
expected="game: Voraks Tellan
title: VORAK TELLAN
game code: KQVJ
maker code: A4
version: 1
sha1: $(sha1sum "$work/fixture.gba" | cut -c1-40)
known dump: none"
[ "$report" = "$expected" ] || { printf 'got:\n%s\nexpected:\n%s\n' "$report" "$expected"; exit 1; }

head -c 100 "$work/fixture.gba" >"$work/short.gba"
if "$identify" "$work/short.gba" 2>"$work/error"; then exit 1; fi
grep -qx "identify-rom: ROM is 100 bytes, shorter than the 192-byte header" "$work/error"
if "$identify" "$work/missing.gba" 2>/dev/null; then exit 1; fi
# A pipe or a device is refused at once (timeout guards the old behaviour: waiting for a writer, or
# reading /dev/zero for ever); 32 MiB is the largest image, one byte more is refused.
mkfifo "$work/pipe.gba"
for image in "$work/pipe.gba" /dev/zero; do
  status=0
  timeout 300 "$identify" "$image" 2>"$work/error" || status=$?
  [ "$status" = 1 ] || { echo "$image: status $status"; exit 1; }
  grep -qx "identify-rom: cannot read $image: not a regular file" "$work/error"
done
cp "$work/fixture.gba" "$work/largest.gba"
truncate -s 33554432 "$work/largest.gba"
"$identify" "$work/largest.gba" >/dev/null
truncate -s 33554433 "$work/largest.gba"
if "$identify" "$work/largest.gba" 2>"$work/error"; then exit 1; fi
grep -qx "identify-rom: cannot read $work/largest.gba: the file holds more than 33554432 bytes" "$work/error"
rm -rf "$work"
