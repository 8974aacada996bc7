#!/usr/bin/env bash
# Writes the pictures and asks an outside tool to describe each one: every file must open and be
# 240 x 160.
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
rm -rf "$out"
"$dump" "$out"
count=0
for file in "$out"/*.ppm; do
  description="$("$tool" "$file")"
  echo "$description"
  case "$description" in
    *"240 by 160"* | *"240x160"*) ;;
    *) echo "unexpected description of $file" >&2; exit 1 ;;
  esac
  count=$((count + 1))
done
[ "$count" -eq 5 ] || { echo "expected 5 pictures, found $count" >&2; exit 1; }
