#!/usr/bin/env bash
# Installs what Morvane needs on Debian 12 and leaves everything else alone: what the program needs
# to build and run, and with --tests also what the tests and benchmarks need.
# Safe to run again: it only calls apt when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libopenmesh-dev libtriangle-dev libsuitesparse-dev libann-dev libtinyxml-dev
  libftgl-dev libfreetype-dev libglew-dev freeglut3-dev libgl-dev libglu1-mesa-dev libx11-dev
  libgl1-mesa-dri
  fonts-dejavu-core fonts-dejavu-extra zenity
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils x11-apps python3
)
case "${1:-}" in
  --tests) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${#missing[@]} missing packages with apt: ${missing[*]}"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

"${as_root[@]}" apt-get update -q
# Triangle lives in the non-free component: add it to the Components of the existing sources.
if ! apt-cache policy libtriangle-dev | grep -q 'Candidate: [0-9]'; then
  eval "$(apt-config shell PARTS Dir::Etc::sourceparts/d)"
  eval "$(apt-config shell LIST Dir::Etc::sourcelist/f)"
  suite='(^|[[:space:]])bookworm(-[a-z]+)?([[:space:]]|$)'
  for f in "${PARTS}"*.sources; do
    [ -f "$f" ] && grep -Eq "^Suites:.*$suite" "$f" || continue
    "${as_root[@]}" sed -i -E '/^Components:/{/(^|[[:space:]])non-free([[:space:]]|$)/!s/$/ non-free/}' "$f"
  done
  if [ -n "${LIST:-}" ] && [ -f "$LIST" ]; then
    "${as_root[@]}" sed -i -E '/^deb(-src)?[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+bookworm(-[a-z]+)?[[:space:]]/{/[[:space:]]non-free([[:space:]]|$)/!s/$/ non-free/}' "$LIST"
  fi
  "${as_root[@]}" apt-get update -q
fi
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
