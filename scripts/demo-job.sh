#!/usr/bin/env bash
# The main job: six sample scans, drawn here at demo time (colour and gray JPEG pages at
# 200 and 300 dpi, bilevel CCITT G4 TIFF pages, a PNG chart), converted into one PDF, one
# multi-page TIFF and one XPS document under <build>/demo (or the folder given second).
#   scripts/demo-job.sh [BUILD [OUTDIR]]
set -euo pipefail
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
demo=${2:-"$(cd "$build" && pwd)/demo"}
fcnv="$bin/fcnv"

rm -rf "$demo"
mkdir -p "$demo/samples"
demo=$(cd "$demo" && pwd)
# The samples folder also gets multipage.tif (three bilevel pages) for trying fcnv split.
"$bin/fcnv_make_samples" "$demo/samples" --multipage
scans=()
for name in scan-01-colour.jpg scan-02-colour.jpg scan-03-gray.jpg scan-04-bilevel.tif \
            scan-05-bilevel.tif scan-06-chart.png; do
  scans+=("$demo/samples/$name")
done

echo "sample scans in $demo/samples:"
for scan in "${scans[@]}"; do
  printf '  %-22s %s\n' "$(basename "$scan")" "$("$fcnv" info "$scan")"
done

# One PDF: colour pages as JPEG, bilevel pages as CCITT fax images, pages prepared on all cores.
"$fcnv" pdf -o "$demo/scans.pdf" "${scans[@]}" --title "ZqPmFcnv demo scans" --quality 2 >/dev/null

# One multi-page TIFF: G4 for the bilevel pages, LZW for the others.
"$fcnv" multi -o "$demo/scans.tif" "${scans[@]}" --compress

# One XPS document, printed page by page from BMP files that fcnv makes of the scans.
xps=""
if "$fcnv" xps-available >/dev/null; then
  "$fcnv" multi -o "$demo/scans.xps" "${scans[@]}"
  xps="$demo/scans.xps"
fi

pages_of() { "$fcnv" info --json "$1" | sed -E 's/.*"pages": ([0-9]+).*/\1/'; }
size_of() { du -h "$1" | cut -f1; }
echo
echo "converted:"
printf '  %-40s %s pages, %s\n' "$demo/scans.pdf" "$(pages_of "$demo/scans.pdf")" "$(size_of "$demo/scans.pdf")"
printf '  %-40s %s pages, %s\n' "$demo/scans.tif" "$(pages_of "$demo/scans.tif")" "$(size_of "$demo/scans.tif")"
if [ -n "$xps" ]; then
  printf '  %-40s %s pages, %s\n' "$xps" "${#scans[@]}" "$(size_of "$xps")"
else
  echo "  (no XPS document: fcnv xps-available says XPS output is not possible here)"
fi
