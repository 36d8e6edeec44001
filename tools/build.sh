#!/usr/bin/env bash
# Installs what is missing, fetches the sample meshes and builds Morvane into build/.
# Without arguments: the program and its libraries only, the compiler's lines kept in build/build.log.
# With --tests: also the tests, benchmarks and developer tools (and what they need installed).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tests=
case "${1:-}" in
  --tests) tests=1 ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

"$top/tools/setup-debian12.sh" ${tests:+--tests}
if [ -x "$top/tools/fetch-data.sh" ]; then
  "$top/tools/fetch-data.sh" || echo "build: could not fetch the sample meshes (see data/README.md); going on without them" >&2
fi

# A new build directory gets Ninja, which compiles a program's files while the libraries it links are
# still being built (make waits for them); an existing one keeps the generator it was made with.
generator=()
[ ! -f "$top/build/CMakeCache.txt" ] && command -v ninja >/dev/null && generator=(-G Ninja)

if [ -n "$tests" ]; then
  # CI steps through nothing and runs no benchmark: line tables only for the libraries (the same
  # code), and the benchmarks only compiled, to show that they still build.
  ci=()
  [ "${CI:-}" = true ] && ci=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" -DMORVANE_BENCH_CXX_FLAGS="-O1 -g0")
  cmake -S "$top" -B "$top/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_TESTS=ON \
        "${ci[@]}" >/dev/null
  cmake --build "$top/build" -j"$(nproc)"
  exit 0
fi

# A build directory made by the test build keeps its tests; only the program is built here.
option=()
[ -f "$top/build/CMakeCache.txt" ] || option=(-DMORVANE_BUILD_TESTS=OFF)
echo "build: building Morvane in build/ (the first build takes a few minutes; log in build/build.log)"
mkdir -p "$top/build"
if ! { cmake -S "$top" -B "$top/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${option[@]}" &&
       cmake --build "$top/build" --target morvane -j"$(nproc)"; } >"$top/build/build.log" 2>&1; then
  tail -n 40 "$top/build/build.log" >&2
  echo "build: failed (the whole log is build/build.log)" >&2
  exit 1
fi
