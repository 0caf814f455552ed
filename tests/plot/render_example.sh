#!/usr/bin/env bash
# Draws the profile of the shipped example with its flap mirrored and
# renders the SVG to PNG (Debian's librsvg2-bin), to look at it; also
# refreshes the plot shown in the README.
#   tests/plot/render_example.sh [BUILD_DIR]
set -eu -o pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v rsvg-convert >/dev/null || { echo "needs rsvg-convert (librsvg2-bin)" >&2; exit 1; }
(cd examples && "../$build/score/TJscore" 1hpv_ca.pdb 1hpv_flap_mirror.pdb -profile 7 \
   -profout /dev/null -plot ../docs/profile_flap_mirror.svg)
png=$(mktemp --suffix=.png)
rsvg-convert docs/profile_flap_mirror.svg -o "$png"
echo "rendered: $png"
