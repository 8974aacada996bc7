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
# find_window: the launcher's visible window id in $window, or fail after two minutes. A search
# ends with an X error when some window closes while it walks the tree (as happens on a busy
# machine while the launcher starts), so a failed search is tried again.
find_window() {
  window=
  for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name '^Re:Voraks Tellan$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && return 0
    sleep 1
  done
  fail "no window"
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
