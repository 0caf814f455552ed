#!/usr/bin/env bash
# Draws the heatmap of the shipped ensemble (every pair of its models) and
# renders the SVG to PNG (Debian's librsvg2-bin), to look at it; also
# refreshes the picture shown in the README.
#   tests/plot/render_heatmap.sh [BUILD_DIR]
set -eu -o pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v rsvg-convert >/dev/null || { echo "needs rsvg-convert (librsvg2-bin)" >&2; exit 1; }
"$build/score/TJscore" -ensemble examples/2juy_ca.pdb -hetatm -o /dev/null \
  -heatmap docs/ensemble_heatmap.svg
png=$(mktemp --suffix=.png)
rsvg-convert docs/ensemble_heatmap.svg -o "$png"
echo "rendered: $png"
