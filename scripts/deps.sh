#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs; as a non-root user it prints the
# apt-get line to run and stops.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config zlib1g-dev libminizip-dev qt6-base-dev libsdl2-dev
          libgtest-dev libbenchmark-dev python3 unzip xvfb xdotool retroarch)
[ "${VELKOR_WITH_CLANG:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
line="apt-get install -y ${missing[*]}"
if [ "$(id -u)" != 0 ]; then
  echo "Missing packages. Run as root: apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
