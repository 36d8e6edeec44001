#!/usr/bin/env bash
# The tests again, built with the address, leak and undefined-behaviour sanitizers into
# build-sanitize/ (-O1, the test programs' own files -Og; line tables only): the unit and GL test
# programs (each run whole, one process and one GL context per program), the end-to-end tests
# against the sanitized program, and a short damage sweep of mesh_fuzz. Left out to keep CI short:
# the test programs of plain arithmetic and parsing below, and the sweeps and real-mesh cases that
# the release run already covers. Fails on a failed test and on any sanitizer report; every report
# is also written to a file, so that one in a child process or in a program that a test killed is
# not lost. Called by tools/test.sh, which has built the release tree and exported DISPLAY for the
# GL tests.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$top/build-sanitize"
jobs=$(nproc)

skip_programs='unit_camera|unit_timer|unit_vector_matrix|unit_polyline|unit_pick_id|unit_gl_messages|unit_real_meshes'
skip_cases='MeshDamageSweep.*:DragonPatches.*:RealMeshFormats.*'

generator=()
[ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null && generator=(-G Ninja)
# The test programs' own files at -Og: instrumented, they compile in 40% less time than at -O1 (the
# libraries they check stay at -O1), and less of what the sanitizers check is optimised away.
cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=ON -DMORVANE_BUILD_TESTS=ON \
      -DMORVANE_TEST_CXX_FLAGS="-Og -g1" >/dev/null
# One program per test file, named as tests/CMakeLists.txt names them.
programs=$(for f in "$top"/tests/unit/test_*.cpp "$top"/tests/gl/test_*.cpp; do
             level=${f%/*}; level=${level##*/}; name=${f##*/test_}; echo "${level}_${name%.cpp}"
           done | grep -Ev "^($skip_programs)$" || true)
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target morvane mesh_fuzz $programs

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# Leaks made inside the GL driver and the GL dispatch are theirs (lsan.supp); matched suppressions
# are not printed, so that a report file always means a report.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$top/tools/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
# Mesa's software rasterizer draws on one thread: with its worker threads, the leak check at a
# program's exit crashed now and then ("Tracer caught signal 11", every time for the Escape exit
# of e2e.startup on two busy cores) and failed the run without a leak of ours.
export LP_NUM_THREADS=0
# Frames take several times longer so: screenshots wait that much longer for the picture to settle.
export MORVANE_E2E_SETTLE_SECONDS=1.0

status=0
failed="$reports/failed"
for p in $programs; do echo "$build/tests/$p"; done |
  xargs -P "$jobs" -I{} sh -c '"$1" --gtest_filter="-$2" --gtest_brief=1 >"$1.log" 2>&1 || { echo "$1" >>"$3"; cat "$1.log"; }' \
    sh {} "$skip_cases" "$failed.list"
if [ -s "$failed.list" ]; then
  echo "sanitize: failed: $(tr '\n' ' ' <"$failed.list")" >&2
  rm -f "$failed.list"
  status=1
fi
(cd "$build" && ctest --output-on-failure -j"$jobs" -L e2e) || status=1
# A twentieth of the full sweep, every kind of damage in it.
"$build/tools/mesh_fuzz" --every 20 --jobs "$jobs" --timeout 60 --memory 1024 | tail -n 1 || status=1

if compgen -G "$reports/*" >/dev/null; then
  echo "sanitize: reports:" >&2
  cat "$reports"/* >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "sanitize: no failure, no report"
exit "$status"
