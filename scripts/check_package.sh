#!/usr/bin/env bash
# The Debian package as CI checks it, after ./test.sh has built build/: made with CPack
# (cmake --build build --target package), lintian clean of errors, installed with apt-get,
# the installed velkor-run run on its built-in demo in a fresh home folder (so in the user's
# folders there), then removed again. Needs root.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
VELKOR_WITH_PACKAGE=1 "$top/scripts/deps.sh"
cmake --build "$top/build" --target package
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$top/build/CMakeCache.txt")"
deb="$(ls "$top"/build/velkor_"$version"_*.deb)"
echo "package: $deb"
lintian --fail-on error "$deb"

apt=(apt-get -y -qq -o DPkg::Lock::Timeout=300)
export DEBIAN_FRONTEND=noninteractive
home="$(mktemp -d)"
trap '"${apt[@]}" remove velkor >/dev/null 2>&1 || true; rm -rf "$home"' EXIT
"${apt[@]}" install "$deb" >/dev/null
for program in velkor velkor-run velkor-as velkor-dis; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || { echo "package: $program is not installed"; exit 1; }
done

# From a folder of its own, with no ROM anywhere: the built-in demo, the user's folders made.
mkdir "$home/work"
output="$(cd "$home/work" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" \
  velkor-run --frames 120 --screenshot shot.png 2>&1)"
echo "package: $output"
grep -q '^No velkorbios in the ROM folders: the built-in demo BIOS runs$' <<<"$output" ||
  { echo "package: no line saying that the built-in demo runs"; exit 1; }
grep -q '^velkor-run: 120 frames in ' <<<"$output" || { echo "package: the demo did not run 120 frames"; exit 1; }
for file in work/shot.png .config/velkor/Emulator.ini .local/share/velkor/NVDATA/velkorbios.DAT; do
  [ -f "$home/$file" ] || { echo "package: the run wrote no $file"; exit 1; }
done

"${apt[@]}" remove velkor >/dev/null
if dpkg-query -W -f='${Status}' velkor 2>/dev/null | grep -q "install ok installed" || [ -e /usr/bin/velkor-run ]; then
  echo "package: velkor is still installed after its removal"
  exit 1
fi
echo "package: ok"
