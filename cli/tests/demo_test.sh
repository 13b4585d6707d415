#!/usr/bin/env bash
# The main job of `make demo`, into a scratch folder: a PDF, a TIFF and an XPS document of
# six pages each, which outside readers open where they are installed.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
source=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash "$source/scripts/demo-job.sh" "$build" "$scratch/demo" > "$scratch/log"
cat "$scratch/log"
for output in scans.pdf scans.tif scans.xps; do
  test -s "$scratch/demo/$output" || { echo "missing: $output"; exit 1; }
  grep -q "demo/$output  *6 pages" "$scratch/log" || { echo "not reported: $output"; exit 1; }
done
if command -v pdfinfo >/dev/null; then
  pdfinfo "$scratch/demo/scans.pdf" | grep -q "^Pages: *6$"
fi
if command -v tiffinfo >/dev/null; then
  test "$(tiffinfo "$scratch/demo/scans.tif" 2>/dev/null | grep -c "Image Width")" = 6
fi
if command -v xpstopng >/dev/null; then
  xpstopng -r 10 "$scratch/demo/scans.xps" "$scratch/page" 2>/dev/null
  test "$(ls "$scratch"/page*.png | wc -l)" = 6
fi
