#!/usr/bin/env bash
# Writes two fixture maps and a sprite's frames and asks an outside tool to describe each file: every
# one must open and have its size (the town 240 x 160, the field 272 x 176, a frame 32 x 32).
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
rm -rf "$out"
"$dump" "$out" --map 0 --map 1 --sprite 0
check() {
  local file="$1" width="$2" height="$3"
  description="$("$tool" "$out/$file.ppm")"
  echo "$description"
  case "$description" in
    *"$width by $height"* | *"${width}x${height}"*) ;;
    *) echo "unexpected description of $file" >&2; exit 1 ;;
  esac
}
check map-0 240 160
check map-0-cells 240 160
check map-1 272 176
check map-1-cells 272 176
for frame in 0-0 0-1 1-0 1-1; do check "sprite-0-$frame" 32 32; done
count=$(find "$out" -name '*.ppm' | wc -l)
[ "$count" -eq 8 ] || { echo "expected 8 pictures, found $count" >&2; exit 1; }
