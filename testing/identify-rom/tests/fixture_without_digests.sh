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
expected="game: Vorak Tellan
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
rm -rf "$work"
