#!/usr/bin/env bash
# Builds Morvane (installing what is missing; the program only, no tests) and starts it in run/,
# beside the shaders and the sample meshes, with an on-screen font from Debian's DejaVu package.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/build.sh"
run="$top/run"
mkdir -p "$run"
ln -sfn "$top/shaders" "$run/shaders"
[ -d "$top/data/meshes" ] && ln -sfn "$top/data/meshes" "$run/meshes"
# A condensed bold face: the longest mode name fits in the left half of the default window.
font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
# The program completes a config.xml that names only the font and keeps it from then on.
if [ ! -e "$run/config.xml" ] && [ -r "$font" ]; then
  printf '<config font_filename="%s" />\n' "$font" > "$run/config.xml"
elif [ -r "$font" ]; then
  # The face this script named before, too wide for the mode names; a font chosen by hand stays.
  sed -i "s|font_filename=\"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf\"|font_filename=\"$font\"|" "$run/config.xml"
fi
cd "$run"
echo "run: starting Morvane in run/"
exec "$top/build/morvane" "$@"
