#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs; as a non-root user it prints the
# apt-get line to run and stops. The programs alone need the first list (./run.sh); the
# tests ask for more with VELKOR_WITH_TESTS=1, the fuzz targets for clang with
# VELKOR_WITH_CLANG=1, the package's check for lintian with VELKOR_WITH_PACKAGE=1, and the
# libretro core's test for RetroArch with VELKOR_WITH_RETROARCH=1. RetroArch may be missing
# without failing: its test is then skipped.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config zlib1g-dev libminizip-dev libxxhash-dev qt6-base-dev libsdl2-dev)
[ "${VELKOR_WITH_TESTS:-0}" = 1 ] &&
  packages+=(libgtest-dev libbenchmark-dev python3 unzip xvfb xdotool openbox desktop-file-utils appstream
             bash-completion clang-format)
[ "${VELKOR_WITH_CLANG:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)
[ "${VELKOR_WITH_PACKAGE:-0}" = 1 ] && packages+=(dpkg-dev file lintian)
optional=()
[ "${VELKOR_WITH_RETROARCH:-0}" = 1 ] && optional+=(retroarch)
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
  all=("${missing[@]}" "${missing_optional[@]}")
  echo "Missing packages. Run as root: apt-get update && apt-get install -y ${all[*]}" >&2
  [ ${#missing[@]} -eq 0 ] && exit 0
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
[ ${#missing[@]} -eq 0 ] || apt-get install -y -qq "${missing[@]}"
if [ ${#missing_optional[@]} -gt 0 ] && ! apt-get install -y -qq "${missing_optional[@]}"; then
  echo "deps: ${missing_optional[*]} could not be installed; the tests that need it are skipped" >&2
fi
exit 0
