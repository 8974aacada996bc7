#!/usr/bin/env bash
# `bash scripts/run <rom> ...` as the README shows it, from a folder of the user's own, with the preset
# of the build under test (TELLAN_RUN_PRESET), so no second build is made.
#   scripts_run.sh <source folder> <preset> <make-fixture-rom> <work dir>
set -euo pipefail
source_dir=$1
preset=$2
make_fixture=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
export TELLAN_RUN_PRESET="$preset"

fail() {
  echo "FAILED: $*"
  echo "--- stdout"; cat out || true
  echo "--- stderr"; cat err || true
  exit 1
}
# run <expected status> <arguments of scripts/run...>: output in ./out and ./err.
run() {
  local expected=$1 status=0
  shift
  bash "$source_dir/scripts/run" "$@" >out 2>err || status=$?
  [ "$status" = "$expected" ] || fail "scripts/run $* ended with $status, not $expected"
}
expect_out() { [ "$(cat out)" = "$1" ] || fail "stdout is not: $1"; }
# Set-up and build messages may come first on standard error; the launcher's own errors come last.
expect_err_end() { [ "$(tail -n 1 err)" = "$1" ] || fail "stderr does not end with: $1"; }

"$make_fixture" fixture.gba
fixture_sha=$(sha1sum fixture.gba | cut -c1-40)

run 0 --version
expect_out "Re:Voraks Tellan 0.8.0"
grep -q "^Error:" err && fail "an error for --version"

# Without the digest settings the fixture is no verified dump: the report, then the refusal, and no
# picture is written. The ROM and the picture are named relative to the folder scripts/run started in.
run 1 fixture.gba --dump out.ppm
expect_out "Title:      Vorak Tellan
Header:     VORAK TELLAN (KQVJ, A4 v1)
SHA-1:      $fixture_sha
Dump:       not the supported dump"
expect_err_end "Error: Unknown dump, not a verified one."
[ "$(grep -c "^Error:" err)" = 1 ] || fail "more than one error"
[ ! -e out.ppm ] || fail "a picture was written for an unverified image"

rm -rf "$work"
