#!/usr/bin/env bash
# Writes the scrolling text at its five golden steps and asks an outside tool to describe each file: every
# one must open and be 240 x 160.
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
rm -rf "$out"
"$dump" "$out" --crawl
for file in crawl-step-0040 crawl-step-0300 crawl-step-0452 crawl-step-0540 crawl-step-1175; do
  description="$("$tool" "$out/$file.ppm")"
  echo "$description"
  case "$description" in
    *"240 by 160"* | *"240x160"*) ;;
    *) echo "unexpected description of $file" >&2; exit 1 ;;
  esac
done
count=$(find "$out" -name '*.ppm' | wc -l)
[ "$count" -eq 5 ] || { echo "expected 5 pictures, found $count" >&2; exit 1; }
