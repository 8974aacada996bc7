#!/usr/bin/env bash
# Runs a script of the fixture and asks an outside tool to describe every frame it wrote: each must
# open as a 240 x 160 picture.
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
rm -rf "$out"
"$dump" "$out" dialogue 5
count=0
for file in "$out"/*.ppm; do
  described="$("$tool" "$file")"
  echo "$described"
  case "$described" in *"240x160"*) ;; *) echo "unexpected: $described" >&2; exit 1 ;; esac
  count=$((count + 1))
done
[ "$count" -ge 1 ] || { echo "no frames written" >&2; exit 1; }
# A table the cartridge lacks is the one error: nothing ran, so there is no step count to report.
status=0
"$dump" "$out" nope 0 2>"$out/error" || status=$?
[ "$status" = 1 ] && [ "$(cat "$out/error")" = "no text table nope" ] || {
  echo "unknown table: status $status, $(cat "$out/error")" >&2
  exit 1
}
