#!/usr/bin/env bash
# The tests again, built with the address, leak and undefined-behaviour sanitizers into
# build-sanitize/ (-O1, the test programs' own files -Og; line tables only): the unit and GL test
# programs (each run whole, one process and one GL context per program), the end-to-end tests
# against the sanitized program, and a short damage sweep of mesh_fuzz. Left out to keep CI short:
# the test programs of plain arithmetic and parsing below, and the sweeps and real-mesh cases that
# the release run already covers. Fails on a failed test and on any sanitizer report (a crash of
# the leak checker's own tracer alone runs its test again instead, see tracer_only); every report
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
mkdir -p "$reports/programs" "$reports/e2e" "$reports/fuzz" "$reports/tracer"
# Leaks made inside the GL driver, the GL dispatch and the X input extension library are theirs
# (lsan.supp); matched suppressions are not printed, so that a report file always means a report.
asan_options="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
ubsan_options="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tools/sanitize/lsan.supp:print_suppressions=0"
# Mesa's software rasterizer draws on one thread: with its worker threads, the leak check at a
# program's exit crashed now and then ("Tracer caught signal 11", every time for the Escape exit
# of e2e.startup on two busy cores) and failed the run without a leak of ours.
export LP_NUM_THREADS=0
# Nor its shader disk cache, whose thread is then the program's only other one: on two busy cores the
# leak check's tracer crashed while scanning that thread's dynamic TLS at exit (gl_paint_mode beside
# another GL test program: 15 runs of 16, none of 16 without the cache).
export MESA_SHADER_CACHE_DISABLE=true
# Frames take several times longer so: screenshots wait that much longer for the picture to settle.
export MORVANE_E2E_SETTLE_SECONDS=1.0

# A report that is nothing but the leak checker's own crash: its tracer thread, which holds every
# other thread stopped while it scans their memory, caught a signal after the program's own run
# had ended. It has no error line and no stack frame, so it names no fault of anyone's; but the
# leak check of that process did not happen either. It fails nothing by itself: the test whose
# process it was runs again (twice at most), and only a run that is checked whole and clean
# passes, so a leak of ours cannot hide behind a crashed tracer.
tracer_only() {
  grep -qE '^(==[0-9]+==)?Tracer caught signal [0-9]+' "$1" &&
    ! grep -vqE '^(==[0-9]+==)?(Tracer caught signal [0-9]+: .*|LeakSanitizer has encountered a fatal error\.|HINT: .*)?$' "$1"
}
# Moves the report files given aside when every one is a tracer crash alone (true), else leaves
# them (false); false without files.
set_aside_tracer_crashes() {
  [ $# -gt 0 ] || return 1
  local f
  for f in "$@"; do tracer_only "$f" || return 1; done
  for f in "$@"; do
    echo "sanitize: the leak check of a process crashed in its tracer (${f##*/}); its test runs again" >&2
    mv "$f" "$reports/tracer/"
  done
}

# One test program ($1), its report files named after it; a failure that only tracer crashes
# explain (no test failed, every report is one) runs it again.
run_program() {
  local p=$1 name=${1##*/} run
  for run in 1 2 3; do
    if ASAN_OPTIONS="log_path=$reports/programs/$name.$run.asan:$asan_options" \
       UBSAN_OPTIONS="log_path=$reports/programs/$name.$run.ubsan:$ubsan_options" \
       "$p" --gtest_filter="-$skip_cases" --gtest_brief=1 >"$p.log" 2>&1; then
      return 0
    fi
    grep -q '^\[  FAILED  \]' "$p.log" && break
    set_aside_tracer_crashes "$reports/programs/$name.$run".* 2>/dev/null || break
  done
  cat "$p.log"
  return 1
}
export -f run_program tracer_only set_aside_tracer_crashes
export reports skip_cases asan_options ubsan_options

status=0
failed="$reports/failed.list"
for p in $programs; do echo "$build/tests/$p"; done |
  xargs -P "$jobs" -I{} bash -c 'run_program "$1" || echo "$1" >>"$2"' bash {} "$failed"
if [ -s "$failed" ]; then
  echo "sanitize: failed: $(tr '\n' ' ' <"$failed")" >&2
  status=1
fi
rm -f "$failed"

# The end-to-end tests, again (those that failed, or all when none did) while the only reports
# of a pass are tracer crashes.
export ASAN_OPTIONS="log_path=$reports/e2e/asan:$asan_options"
export UBSAN_OPTIONS="log_path=$reports/e2e/ubsan:$ubsan_options"
again=()
for run in 1 2 3; do
  e2e=0
  (cd "$build" && ctest --output-on-failure -j"$jobs" -L e2e "${again[@]}") || e2e=1
  shopt -s nullglob
  written=("$reports/e2e"/*)
  shopt -u nullglob
  [ "$run" -lt 3 ] && set_aside_tracer_crashes "${written[@]}" || break
  again=()
  [ "$e2e" -eq 1 ] && again=(--rerun-failed)
done
[ "$e2e" -eq 0 ] || status=1

# A twentieth of the full sweep, every kind of damage in it.
export ASAN_OPTIONS="log_path=$reports/fuzz/asan:$asan_options"
export UBSAN_OPTIONS="log_path=$reports/fuzz/ubsan:$ubsan_options"
"$build/tools/mesh_fuzz" --every 20 --jobs "$jobs" --timeout 60 --memory 1024 | tail -n 1 || status=1

if compgen -G "$reports/programs/*" >/dev/null || compgen -G "$reports/e2e/*" >/dev/null ||
   compgen -G "$reports/fuzz/*" >/dev/null; then
  echo "sanitize: reports:" >&2
  cat "$reports"/programs/* "$reports"/e2e/* "$reports"/fuzz/* 2>/dev/null >&2
  status=1
fi
if compgen -G "$reports/tracer/*" >/dev/null; then
  echo "sanitize: tracer crashes set aside, each followed by a run checked whole: $(ls "$reports/tracer" | wc -l)" >&2
fi
[ "$status" -eq 0 ] && echo "sanitize: no failure, no report"
exit "$status"
