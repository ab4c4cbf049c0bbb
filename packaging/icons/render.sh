#!/bin/sh
# Renders the application icon's PNG sizes from delivery-app.svg; run it after changing the
# drawing and commit the results. Needs rsvg-convert (Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" delivery-app.svg -o "png/delivery-app-$size.png"
done
