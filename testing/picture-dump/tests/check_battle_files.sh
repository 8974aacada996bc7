#!/usr/bin/env bash
# Writes a battle sprite's frames, a battle background and the formation pictures and asks an
# outside tool to describe each file: every one must open and have its size.
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
rm -rf "$out"
"$dump" "$out" --battle-sprite common:0 --background 0 --formation
check() {
  local file="$1" width="$2" height="$3"
  description="$("$tool" "$out/$file.ppm")"
  echo "$description"
  case "$description" in
    *"$width by $height"* | *"${width}x${height}"*) ;;
    *) echo "unexpected description of $file" >&2; exit 1 ;;
  esac
}
check battle-common-0-0 24 24
check battle-common-0-1 24 24
check battle-common-0-2 32 24
check background-0 240 160
check formation-0 240 160
check formation-1 240 160
count=$(find "$out" -name '*.ppm' | wc -l)
[ "$count" -eq 6 ] || { echo "expected 6 pictures, found $count" >&2; exit 1; }
