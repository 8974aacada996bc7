#!/usr/bin/env bash
# Configures a release build the way the README tells a user to, with real 40-digit digests: both
# revisions of the fixture cartridge as the two known dumps of the supported cartridge. The build
# must then identify each fixture as its dump, also after a configure without them (as scripts/run
# makes). Digests that are not 40 lower-case hexadecimal digits must still be refused at configure
# time.
#   configure_with_digests.sh <source dir> <make-fixture-rom> <work dir>
set -euo pipefail
source_dir=$1
make_fixture=$2
work=$3

rm -rf "$work"
mkdir -p "$work"
"$make_fixture" "$work/rev1.gba"
"$make_fixture" "$work/rev0.gba" --revision 0
rev1=$(sha1sum "$work/rev1.gba" | cut -c1-40)
rev0=$(sha1sum "$work/rev0.gba" | cut -c1-40)
sibling=$(printf 'not a cartridge' | sha1sum | cut -c1-40)

cd "$source_dir"
configure() {
  local dir=$1
  shift
  cmake --preset release -B "$dir" "$@" >"$dir.log" 2>&1
}

for bad in "${rev1^^}" "${rev1:0:39}" "${rev1}0" "${rev1:0:39}g"; do
  if configure "$work/refused" -DTELLAN_SHA1_KQVJ_REV1="$bad"; then
    echo "a digest of \"$bad\" was accepted"
    exit 1
  fi
  grep -q "TELLAN_SHA1_KQVJ_REV1 must be 40 lower-case hexadecimal digits" "$work/refused.log" ||
    { cat "$work/refused.log"; exit 1; }
  rm -rf "$work/refused"
done

configure "$work/build" -DTELLAN_SHA1_KQVJ_REV1="$rev1" -DTELLAN_SHA1_KQVJ_REV0="$rev0" \
  -DTELLAN_SHA1_KQWJ="$sibling" || { cat "$work/build.log"; exit 1; }
# scripts/run configures its build folder again without the digests: the folder keeps them.
configure "$work/build" || { cat "$work/build.log"; exit 1; }
cmake --build "$work/build" --target identify-rom --parallel 2 >"$work/build-output.log" 2>&1 ||
  { tail -n 40 "$work/build-output.log"; exit 1; }

check() {
  local rom=$1 digest=$2 revision=$3
  local report
  report=$("$work/build/testing/identify-rom/identify-rom" "$rom")
  echo "$report"
  grep -qx "sha1: $digest" <<<"$report"
  grep -qx "known dump: Japan, revision $revision" <<<"$report"
}
check "$work/rev1.gba" "$rev1" 1
check "$work/rev0.gba" "$rev0" 0
rm -rf "$work"
