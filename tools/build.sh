#!/usr/bin/env bash
# Installs what is missing, fetches the sample meshes and builds Morvane into build/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup-debian12.sh"
if [ -x "$top/tools/fetch-data.sh" ]; then
  "$top/tools/fetch-data.sh" || echo "build: could not fetch the sample meshes (see data/README.md); going on without them" >&2
fi
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)"
