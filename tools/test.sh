#!/usr/bin/env bash
# Builds Morvane and its tests (installing what is missing) and runs the whole suite: unit tests,
# GL tests on a private Xvfb server, and end-to-end tests (each starts its own server); then, for
# the whole suite (no arguments), the same under the sanitizers (tools/sanitize/test.sh).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/build.sh" --tests

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  local status=$?
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

# A display of our own for the GL tests; -displayfd picks a free number and reports it when ready.
# -noreset: without it the server resets whenever its last client leaves and refuses whoever connects
# meanwhile, which fails a GL test now and then when the tests come and go in parallel.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

cd "$top/build"
ctest --output-on-failure -j"$(nproc)" "$@"
if [ $# -eq 0 ]; then
  "$top/tools/sanitize/test.sh"
fi
