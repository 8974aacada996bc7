#!/usr/bin/env bash
# Writes the story battle's golden frames as a user would, asks an outside tool to describe each
# file (every one must open and be 240 x 160), and checks each picture's pixels against its digest
# in the golden battle table, so the files show exactly what the golden test checks.
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
golden="$4"
rm -rf "$out"
"$dump" "$out" --battle-run
count=0
while read -r name step number digest; do
  [ "$step" = step ] || continue
  file="$out/${name%%/*}-${name#*/frame-}.ppm"
  description="$("$tool" "$file")"
  echo "$description"
  case "$description" in
    *"240 by 160"* | *"240x160"*) ;;
    *) echo "unexpected description of $file" >&2; exit 1 ;;
  esac
  # The pixels follow the 15-byte header "P6\n240 160\n255\n".
  pixels="$(tail -c $((240 * 160 * 3)) "$file" | sha1sum)"
  [ "${pixels%% *}" = "$digest" ] || { echo "$file differs from its golden digest $digest" >&2; exit 1; }
  count=$((count + 1))
done < <(grep -E '^fight-[a-z]+/frame-' "$golden")
[ "$count" -gt 0 ] || { echo "no golden frames in $golden" >&2; exit 1; }
written=$(find "$out" -name '*.ppm' | wc -l)
[ "$written" -eq "$count" ] || { echo "expected $count pictures, found $written" >&2; exit 1; }
