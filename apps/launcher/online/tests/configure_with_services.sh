#!/usr/bin/env bash
# Configures a release build the way the README tells a user to, naming the online services (loopback
# addresses: nothing is built or reached). The addresses must reach the online library's compile
# definitions as given; addresses that can never work must be refused at configure time.
#   configure_with_services.sh <source dir> <work dir>
set -euo pipefail
source_dir=$1
work=$2

rm -rf "$work"
mkdir -p "$work"
cd "$source_dir"
configure() {
  local dir=$1
  shift
  cmake --preset release -B "$dir" "$@" >"$dir.log" 2>&1
}

refuse() {
  local variable=$1 value=$2
  if configure "$work/refused" -D"$variable=$value"; then
    echo "$variable=\"$value\" was accepted"
    exit 1
  fi
  grep -q "$variable must be an https address" "$work/refused.log" || { cat "$work/refused.log"; exit 1; }
  rm -rf "$work/refused"
}
refuse TELLAN_TRANSLATIONS_BASE "https://127.0.0.1:1/tellan"
refuse TELLAN_TRANSLATIONS_BASE "http://127.0.0.1:1/"
refuse TELLAN_TRANSLATIONS_BASE "https:///"
refuse TELLAN_TRANSLATIONS_BASE "https://127.0.0.1:1/a b/"
refuse TELLAN_RELEASE_API "http://127.0.0.1:1"
refuse TELLAN_RELEASE_API "127.0.0.1:1"

configure "$work/build" -DTELLAN_TRANSLATIONS_BASE=https://127.0.0.1:1/tellan/ \
  -DTELLAN_RELEASE_API=https://127.0.0.1:1 -DTELLAN_PROJECT_OWNER=tester || { cat "$work/build.log"; exit 1; }
# Every source of the online library is compiled with the three settings, as given.
commands=$(grep -F '/apps/launcher/online/src/' "$work/build/compile_commands.json" | grep -F '"command"')
[ -n "$commands" ] || { echo "the online library has no compile commands"; exit 1; }
for setting in 'TELLAN_TRANSLATIONS_BASE=\\\"https://127.0.0.1:1/tellan/\\\"' \
               'TELLAN_RELEASE_API=\\\"https://127.0.0.1:1\\\"' 'TELLAN_PROJECT_OWNER=\\\"tester\\\"'; do
  if grep -vqF -- "$setting" <<<"$commands"; then
    echo "a source of the online library is compiled without $setting"
    grep -vF -- "$setting" <<<"$commands" | head -n 1
    exit 1
  fi
done
rm -rf "$work"
