#!/usr/bin/env bash
# `bash scripts/run <rom> ...` as the README shows it, from a folder of the user's own, with the preset
# of the build under test (TELLAN_RUN_PRESET), so no second build is made.
#   scripts_run.sh <source folder> <preset> <make-fixture-rom> <work dir>
set -euo pipefail
source_dir=$1
preset=$2
make_fixture=$3
work=$4
source "$(dirname "$0")/common.sh"
enter_work_dir "$work"
export TELLAN_RUN_PRESET="$preset"
scripts_run="$source_dir/scripts/run"

# Set-up and build messages may come first on standard error; the launcher's own errors come last.
expect_err_end() { [ "$(tail -n "$(printf '%s\n' "$1" | wc -l)" err)" = "$1" ] || fail "stderr does not end with: $1"; }

"$make_fixture" fixture.gba
fixture_sha=$(sha1sum fixture.gba | cut -c1-40)

run 0 bash "$scripts_run" --version
expect_out "Re:Voraks Tellan 0.8.0"
if grep -q "^Error:" err; then fail "an error for --version"; fi

# Without the digest settings the fixture is no verified dump: the report, then the refusal, and no
# picture is written. The ROM and the picture are named relative to the folder scripts/run started in.
run 1 bash "$scripts_run" fixture.gba --dump out.ppm
expect_out "Title:      Voraks Tellan
Header:     VORAK TELLAN (KQVJ, A4 v1)
SHA-1:      $fixture_sha
Dump:       not the supported dump"
expect_err_end "Error: Unknown dump, not a verified one.
This build knows no cartridge digests: see the README."
[ "$(grep -c "^Error:" err)" = 1 ] || fail "more than one error"
[ ! -e out.ppm ] || fail "a picture was written for an unverified image"

# The first command needs no ROM: --dump writes the front screen's main page.
run 0 bash "$scripts_run" --dump front.ppm
main_page=$(awk '$1 == "main/empty" { print $2 }' "$source_dir/apps/launcher/tests/front/front_frames.txt")
[ "$(tail -c 115200 front.ppm | sha1sum | cut -c1-40)" = "$main_page" ] || fail "--dump did not write the main page"

rm -rf "$work"
