#!/usr/bin/env bash
# Writes the pictures and asks an outside tool to describe each: both files must open with their sizes.
set -euo pipefail
dump="$1"
tool="$2"
out="$3"
rm -rf "$out"
"$dump" "$out"
windows="$("$tool" "$out/windows.ppm")"
latin="$("$tool" "$out/latin.ppm")"
echo "$windows"
echo "$latin"
case "$windows" in *"240x160"*) ;; *) echo "unexpected: $windows" >&2; exit 1 ;; esac
case "$latin" in *"480x320"*) ;; *) echo "unexpected: $latin" >&2; exit 1 ;; esac
