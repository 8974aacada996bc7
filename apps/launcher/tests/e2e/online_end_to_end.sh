#!/usr/bin/env bash
# The launcher's online jobs as a user meets them, against the test server on 127.0.0.1.
#   online_end_to_end.sh <launcher with the test services> <tls-serve> <work dir>
set -euo pipefail
launcher=$1
serve=$2
work=$3
source "$(dirname "$0")/common.sh"
enter_work_dir "$work"
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# start_server <mode>: the server in the background, its port in $port, its input held open.
start_server() {
  mkfifo server-in
  "$serve" ca.pem "$1" <server-in >server-out 2>server-err &
  server_pid=$!
  exec 3>server-in
  within 60 test -s server-out || true
  port=$(head -n1 server-out)
  [ -n "$port" ] || fail "the test server gave no port"
}
# stop_server: ends it; the targets it was asked for are left in ./requests.
stop_server() {
  exec 3>&-
  wait "$server_pid"
  tail -n +2 server-out >requests
  rm -f server-in server-out
}

catches_sigterm() {
  kill -0 "$1" 2>/dev/null || fail "the launcher ended by itself"
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true)
  [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}
wait_for_sigterm_handler() { wait_for 60 "the launcher never caught SIGTERM" catches_sigterm "$1"; }

# With the release check stalled inside its 10 s limit, SIGTERM still ends the front screen at once
# and with status 0.
start_server stall
TELLAN_TEST_CA_FILE=$PWD/ca.pem TELLAN_TEST_RELEASE_API=https://127.0.0.1:$port \
  TELLAN_TEST_TRANSLATIONS_BASE=https://127.0.0.1:$port/ ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  "$launcher" >out 2>err &
pid=$!
wait_for_sigterm_handler "$pid"
# The release check reaches the stalled server (the server prints each target as it comes).
within 60 grep -qx "/repos/tester/re-voraks-tellan/tags?per_page=100" server-out || true
kill -0 "$pid" 2>/dev/null || fail "the front screen ended by itself"
start=$(date +%s)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
took=$(( $(date +%s) - start ))
[ "$status" = 0 ] || fail "the front screen ended with $status after SIGTERM"
(( took < 10 )) || fail "the front screen took ${took} s to end"
stop_server
grep -qx "/repos/tester/re-voraks-tellan/tags?per_page=100" requests || fail "the release check asked for nothing"
echo "online end-to-end: passed"
