#!/usr/bin/env bash
# Writes the name-entry screen's three frames and asks an outside tool to describe each file: every
# one must open and be 240 x 160.
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
rm -rf "$out"
"$dump" "$out" --name-entry
for file in name_entry_opened name_entry_typed name_entry_question; do
  description="$("$tool" "$out/$file.ppm")"
  echo "$description"
  case "$description" in
    *"240 by 160"* | *"240x160"*) ;;
    *) echo "unexpected description of $file" >&2; exit 1 ;;
  esac
done
count=$(find "$out" -name '*.ppm' | wc -l)
[ "$count" -eq 3 ] || { echo "expected 3 pictures, found $count" >&2; exit 1; }
