# What the end-to-end scripts share; sourced after they have read their arguments.

# enter_work_dir <dir>: a fresh work folder, made the current one, with the per-user folders (where
# the launcher keeps its settings) inside it.
enter_work_dir() {
  rm -rf "$1"
  mkdir -p "$1"
  cd "$1"
  export HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" XDG_DATA_HOME="$1/home/.local/share"
  mkdir -p "$HOME"
}

fail() {
  echo "FAILED: $*"
  echo "--- stdout"; cat out || true
  echo "--- stderr"; cat err || true
  exit 1
}
# Waits are bounded by the clock, never by a count of rounds: a round that takes a screenshot lasts
# a third of a second and more on a busy machine. The window scripts define shot (a digest of the
# window's picture, each capture itself bounded by a timeout) and find the window with find_window.
poll_seconds=0.1
# within <seconds> <command...>: true as soon as the command succeeds, false once <seconds> have
# passed without it.
within() {
  local end=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME//[!0-9]/}" -lt "$end" ] || return 1
    sleep "$poll_seconds"
  done
}
# wait_for <seconds> <what> <command...>: within, or fail saying what never happened.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  within "$seconds" "$@" || fail "$what (waited ${seconds} s)"
}
# hold <key> <seconds> <what> <command...>: the key held down until the command succeeds, then let
# go. A held key is read once a frame, so a press and release between two frames would never be
# seen: a key is held until its effect shows, whether a new picture, a line of output or a file.
hold() {
  local key=$1 seconds=$2 what=$3
  shift 3
  xdotool keydown --window "$window" "$key"
  if within "$seconds" "$@"; then
    xdotool keyup --window "$window" "$key"
  else
    xdotool keyup --window "$window" "$key"
    fail "$key: $what (waited ${seconds} s)"
  fi
}
shows() { [ "$(shot)" = "$1" ]; }
shows_other_than() { [ "$(shot)" != "$1" ]; }
# press <key>: held until the picture changes (at most 30 s). Only for a key whose effect is a new
# picture: one that shows the same picture again holds out the whole bound and fails.
press() {
  local before
  before=$(shot)
  hold "$1" 30 "the picture did not change" shows_other_than "$before"
}
# escape: Escape (reported as Back, so never held), then the picture changed (at most 30 s).
escape() {
  local before
  before=$(shot)
  xdotool key --window "$window" Escape
  wait_for 30 "Escape did not change the picture" shows_other_than "$before"
}
# lines <count> <pattern> <file>: the file has at least <count> lines that match.
lines() { [ "$(grep -sc -- "$2" "$3")" -ge "$1" ]; }
# find_window: the launcher's visible window id in $window, or fail after two minutes. A search
# ends with an X error when some window closes while it walks the tree (as happens on a busy
# machine while the launcher starts), so a failed search is tried again.
window_found() {
  window=$(xdotool search --onlyvisible --name '^Re:Voraks Tellan$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ]
}
find_window() {
  window=
  poll_seconds=1 wait_for 120 "no window" window_found
}
# run <expected status> <program> <arguments...>: output in ./out and ./err.
run() {
  local expected=$1 status=0
  shift
  "$@" >out 2>err || status=$?
  [ "$status" = "$expected" ] || fail "$* ended with $status, not $expected"
}
expect_out() { [ "$(cat out)" = "$1" ] || fail "stdout is not: $1"; }
expect_err() { [ "$(cat err)" = "$1" ] || fail "stderr is not: $1"; }
