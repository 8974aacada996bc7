#!/bin/sh
# syntax_only.sh <compile command...>: a compiler launcher that runs the compile with -fsyntax-only
# and leaves an empty file where the command names its object, so that the build sees the output it
# expects. For sources that are checked but never linked.
object=
previous=
for argument in "$@"; do
  [ "$previous" = -o ] && object=$argument
  previous=$argument
done
[ -n "$object" ] || { echo "syntax_only.sh: the command names no object (-o)" >&2; exit 2; }
"$@" -fsyntax-only && : >"$object"
