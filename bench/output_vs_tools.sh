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
convert=/usr/bin/convert
work=$(mktemp -d /tmp/zq-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

mkdir -p "$work/pages"
for k in 0 1 2 3; do
  # Lines of "text": short black bars, shifted per page.
  bars=""
  for line in $(seq 0 60); do
    y=$((300 + 50 * line + 3 * k))
    for word in $(seq 0 11); do
      x=$((200 + 170 * word + (line * 7 + k * 13) % 40))
      bars="$bars rectangle $x,$y $((x + 120 + (word * 11 + line) % 30)),$((y + 22))"
    done
  done
  "$convert" -size 2480x3508 xc:white -fill black -draw "$bars" \
    -density 300 -units PixelsPerInch -monochrome -compress Group4 "$work/pages/seed$k.tif"
done
for i in $(seq -w 1 40); do cp "$work/pages/seed$((10#$i % 4)).tif" "$work/pages/page$i.tif"; done
rm -f "$work"/pages/seed*
pages=("$work"/pages/page*)

echo "cores: $(nproc)"
ours=$(seconds "$fcnv" multi "$work/multi.tif" "${pages[@]}" --type tif --compress)
peer=$(seconds tiffcp -c g4 "${pages[@]}" "$work/tiffcp.tif")
echo "40 pages to one G4 TIFF: fcnv multi ${ours}s, tiffcp ${peer}s, fcnv / tiffcp = $(ratio "$ours" "$peer")"

mkdir -p "$work/split40" "$work/im40"
ours40=$(seconds "$fcnv" split "$work/multi.tif" "$work/split40")
# Debian's ImageMagick policy caps its pixel cache below 40 A4 pages at once, so it splits
# page by page, as one does with it for long files.
peer40=$(seconds bash -c 'for i in $(seq 0 39); do "$0" "$1[$i]" "$2/page_$i.bmp" || exit 1; done' \
  "$convert" "$work/multi.tif" "$work/im40")
echo "40-page split to BMP: fcnv split ${ours40}s, ImageMagick (page by page) ${peer40}s, ImageMagick / fcnv = $(ratio "$peer40" "$ours40")"

for round in $(seq 1 10); do cp "$work/multi.tif" "$work/part$round.tif"; done
tiffcp "$work"/part*.tif "$work/big.tif"
mkdir -p "$work/split400"
ours400=$(seconds "$fcnv" split "$work/big.tif" "$work/split400")
per40=$(awk -v t="$ours40" 'BEGIN { printf "%.4f", t / 40 }')
per400=$(awk -v t="$ours400" 'BEGIN { printf "%.4f", t / 400 }')
echo "400-page split: ${ours400}s; per page ${per400}s against ${per40}s for 40 pages (ratio $(ratio "$per400" "$per40"))"
