#!/usr/bin/env bash
# Renders velkor.svg into the PNG sizes installed beside it (needs rsvg-convert, from
# librsvg2-bin). Run after changing the SVG and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" velkor.svg -o "${size}x${size}.png"
done
