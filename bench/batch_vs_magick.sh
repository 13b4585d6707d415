#!/usr/bin/env bash
# The batch job against ImageMagick and GraphicsMagick on the same scans, in one run:
# 40 colour A4 300 dpi JPEG scans and 40 bilevel A4 300 dpi scans, each set converted into
# one PDF. Also times the serial decode of the colour scans with djpeg (the floor of the
# job, whose first pass decodes every file on the calling thread) and the job on one core.
# Usage: bench/batch_vs_magick.sh [build dir] [page count]
set -euo pipefail
build=${1:-build}
pages=${2:-40}
fcnv="$(cd "$build/bin" && pwd)/fcnv"
[ -x "$fcnv" ] || { echo "build $build first (fcnv missing)"; exit 1; }
gm=$(command -v gm || true)
work=$(mktemp -d /tmp/zq-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/bench_common.sh"

make_pages make_colour_scan "$work/colour" jpg "$pages"
make_pages make_bilevel_scan "$work/bilevel" tif "$pages"

echo "cores: $(nproc); pages per set: $pages"
for set in colour bilevel; do
  files=("$work/$set"/page*)
  ours=$(seconds "$fcnv" pdf "$work/$set.pdf" "${files[@]}" --quality 4)
  one=$(OMP_NUM_THREADS=1 seconds "$fcnv" pdf "$work/$set-1core.pdf" "${files[@]}" --quality 4)
  # Debian's ImageMagick policy forbids writing PDF and caps its pixel cache below 40 A4
  # pages at once; the closest work it is allowed is the same decode and encode of every
  # page (JPEG at quality 80, or Group 4), file by file.
  mkdir -p "$work/$set-im"
  magick=$(seconds bash -c 'for f in "${@:3}"; do
      if [ "$2" = bilevel ]; then "$0" "$f" -compress Group4 "$1/$(basename "$f").tif" || exit 1
      else "$0" "$f" -quality 80 "$1/$(basename "$f").jpg" || exit 1; fi; done' \
    "$convert" "$work/$set-im" "$set" "${files[@]}")
  echo "$set: fcnv ${ours}s, on one core ${one}s (speed-up $(ratio "$one" "$ours")x), ImageMagick page by page ${magick}s (ratio $(ratio "$magick" "$ours")x)"
  if [ -z "$gm" ]; then
    echo "$set: GraphicsMagick not installed (apt-get install graphicsmagick for its figure)"
  else
    graphics=$(seconds "$gm" convert "${files[@]}" -quality 80 "$work/$set-gm.pdf")
    echo "$set: GraphicsMagick ${graphics}s (ratio $(ratio "$graphics" "$ours")x)"
  fi
  if [ "$set" = colour ] && command -v djpeg >/dev/null; then
    decode=$(seconds bash -c 'for f in "$@"; do djpeg "$f" >/dev/null; done' _ "${files[@]}")
    echo "colour: serial djpeg decode ${decode}s; fcnv / decode = $(ratio "$ours" "$decode")"
  fi
done
