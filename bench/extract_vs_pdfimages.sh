#!/usr/bin/env bash
# fcnv extract against pdfimages -all, in one run: 40-page bilevel PDFs with Group 3 pages
# (decoded and written again as Group 4 TIFF files; pdfimages copies the fax data) and with
# Group 4 pages (copied into TIFF files), and a 10-page colour PDF (JPEG pages, copied), all
# made by fcnv pdf from A4 300 dpi scans; the ratio fcnv / pdfimages for each.
# Usage: bench/extract_vs_pdfimages.sh [build dir]
set -euo pipefail
build=${1:-build}
fcnv="$(cd "$build/bin" && pwd)/fcnv"
[ -x "$fcnv" ] || { echo "build $build first (fcnv missing)"; exit 1; }
command -v pdfimages >/dev/null || { echo "pdfimages (poppler-utils) is needed"; exit 1; }
work=$(mktemp -d /tmp/zq-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/bench_common.sh"

make_pages make_bilevel_scan "$work/bilevel" tif 40
make_pages make_colour_scan "$work/colour" jpg 10
"$fcnv" pdf -o "$work/bilevel.pdf" "$work"/bilevel/page* >/dev/null
"$fcnv" pdf -o "$work/group4.pdf" --group4 "$work"/bilevel/page* >/dev/null
"$fcnv" pdf -o "$work/colour.pdf" "$work"/colour/page* >/dev/null

echo "cores: $(nproc)"
for doc in bilevel group4 colour; do
  pages=$(ls "$work/${doc/group4/bilevel}" | wc -l)
  mkdir -p "$work/ours-$doc" "$work/peer-$doc"
  ours=$(seconds "$fcnv" extract "$work/$doc.pdf" -o "$work/ours-$doc")
  peer=$(seconds pdfimages -all "$work/$doc.pdf" "$work/peer-$doc/p")
  size=$(du -sk "$work/ours-$doc" | cut -f1)
  echo "$pages-page $doc PDF: fcnv extract ${ours}s (${size} KiB), pdfimages -all ${peer}s," \
    "fcnv / pdfimages = $(ratio "$ours" "$peer")"
done
