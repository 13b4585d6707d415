#!/usr/bin/env bash
# The batch job against other ways of making the same pages, in one run: 40 colour A4
# 300 dpi JPEG scans and 40 bilevel A4 300 dpi Group 4 scans, each set converted into one
# PDF. Peers: the serial djpeg decode of the colour scans and the same decode as one
# process per file on all cores (a floor for any job that decodes every page), ImageMagick
# and GraphicsMagick, and img2pdf for the bilevel set (it copies the Group 4 data into the
# PDF without decoding it). The job itself runs at 1, 2, 4, 8 and all cores.
# Usage: bench/batch_vs_magick.sh [build dir] [page count]
set -euo pipefail
build=${1:-build}
pages=${2:-40}
fcnv="$(cd "$build/bin" && pwd)/fcnv"
[ -x "$fcnv" ] || { echo "build $build first (fcnv missing)"; exit 1; }
gm=$(command -v gm || true)
img2pdf=$(command -v img2pdf || true)
cores=$(nproc)
work=$(mktemp -d /tmp/zq-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/bench_common.sh"

make_pages make_colour_scan "$work/colour" jpg "$pages"
make_pages make_bilevel_scan "$work/bilevel" tif "$pages"

echo "cores: $cores; pages per set: $pages; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for set in colour bilevel; do
  files=("$work/$set"/page*)
  ours=$(seconds "$fcnv" pdf -o "$work/$set.pdf" "${files[@]}" --quality 4)
  echo "$set: fcnv on all $cores cores ${ours}s"
  line="$set: fcnv by thread count:"
  for threads in 1 2 4 8 "$cores"; do
    t=$(OMP_NUM_THREADS=$threads seconds "$fcnv" pdf -o "$work/$set-$threads.pdf" "${files[@]}" --quality 4)
    line="$line $threads: ${t}s"
    [ "$threads" = 1 ] && one=$t
  done
  echo "$line (all cores against one: $(ratio "$one" "$ours")x)"

  if [ "$set" = colour ] && command -v djpeg >/dev/null; then
    serial=$(seconds bash -c 'for f in "$@"; do djpeg "$f" >/dev/null; done' _ "${files[@]}")
    spread=$(seconds bash -c 'printf "%s\0" "$@" | xargs -0 -n 1 -P "$0" sh -c "djpeg \"\$0\" >/dev/null"' \
      "$cores" "${files[@]}")
    echo "colour: serial djpeg ${serial}s, fcnv / serial djpeg = $(ratio "$ours" "$serial") (goal below 0.6);" \
      "djpeg as $cores parallel processes ${spread}s, fcnv / parallel djpeg = $(ratio "$ours" "$spread")"
  fi
  # Debian's ImageMagick policy forbids writing PDF and caps its pixel cache below 40 A4
  # pages at once; the closest work it is allowed is the same decode and encode of every
  # page (JPEG at quality 80, or Group 4), file by file.
  mkdir -p "$work/$set-im"
  magick=$(seconds bash -c 'for f in "${@:3}"; do
      if [ "$2" = bilevel ]; then "$0" "$f" -compress Group4 "$1/$(basename "$f").tif" || exit 1
      else "$0" "$f" -quality 80 "$1/$(basename "$f").jpg" || exit 1; fi; done' \
    "$convert" "$work/$set-im" "$set" "${files[@]}")
  echo "$set: ImageMagick page by page ${magick}s, ImageMagick / fcnv = $(ratio "$magick" "$ours")x"
  if [ -z "$gm" ]; then
    echo "$set: GraphicsMagick not installed (apt-get install graphicsmagick for its figure)"
  else
    graphics=$(seconds "$gm" convert "${files[@]}" -quality 80 "$work/$set-gm.pdf")
    echo "$set: GraphicsMagick ${graphics}s, GraphicsMagick / fcnv = $(ratio "$graphics" "$ours")x" \
      "$([ "$set" = colour ] && echo '(goal at least 8)')"
  fi
  if [ "$set" = bilevel ]; then
    if [ -z "$img2pdf" ]; then
      echo "bilevel: img2pdf not installed (apt-get install img2pdf for its figure)"
    else
      copied=$(seconds "$img2pdf" -o "$work/bilevel-img2pdf.pdf" "${files[@]}")
      echo "bilevel: img2pdf ${copied}s, img2pdf / fcnv = $(ratio "$copied" "$ours")x (goal above 1)"
    fi
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
