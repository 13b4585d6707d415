#!/usr/bin/env bash
# The output operations against the usual tools, in one run: 40 bilevel A4 300 dpi pages
# into one G4 TIFF (SaveMultiImageFile against tiffcp), a 40-page TIFF split into BMP files
# (SplitToBmpFiles against ImageMagick), and a 400-page split, whose cost per page should
# stay near the 40-page one.
# Usage: bench/output_vs_tools.sh [build dir]
set -euo pipefail
build=${1:-build}
fcnv="$(cd "$build/bin" && pwd)/fcnv"
[ -x "$fcnv" ] || { echo "build $build first (fcnv missing)"; exit 1; }
work=$(mktemp -d /tmp/zq-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/bench_common.sh"

make_pages make_bilevel_scan "$work/pages" tif 40
pages=("$work"/pages/page*)

echo "cores: $(nproc)"
ours=$(seconds "$fcnv" multi -o "$work/multi.tif" "${pages[@]}" --compress)
peer=$(seconds tiffcp -c g4 "${pages[@]}" "$work/tiffcp.tif")
echo "40 pages to one G4 TIFF: fcnv multi ${ours}s, tiffcp ${peer}s, fcnv / tiffcp = $(ratio "$ours" "$peer")"

mkdir -p "$work/split40" "$work/im40"
ours40=$(seconds "$fcnv" split "$work/multi.tif" -o "$work/split40")
# Debian's ImageMagick policy caps its pixel cache below 40 A4 pages at once, so it splits
# page by page, as one does with it for long files.
peer40=$(seconds bash -c 'for i in $(seq 0 39); do "$0" "$1[$i]" "$2/page_$i.bmp" || exit 1; done' \
  "$convert" "$work/multi.tif" "$work/im40")
echo "40-page split to BMP: fcnv split ${ours40}s, ImageMagick (page by page) ${peer40}s, ImageMagick / fcnv = $(ratio "$peer40" "$ours40")"

for round in $(seq 1 10); do cp "$work/multi.tif" "$work/part$round.tif"; done
tiffcp "$work"/part*.tif "$work/big.tif"
mkdir -p "$work/split400"
ours400=$(seconds "$fcnv" split "$work/big.tif" -o "$work/split400")
per40=$(awk -v t="$ours40" 'BEGIN { printf "%.4f", t / 40 }')
per400=$(awk -v t="$ours400" 'BEGIN { printf "%.4f", t / 400 }')
echo "400-page split: ${ours400}s; per page ${per400}s against ${per40}s for 40 pages (ratio $(ratio "$per400" "$per40"))"
