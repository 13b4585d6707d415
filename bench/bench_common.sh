# Shared pieces of the benchmark scripts: timing, ratios and generated A4 scans.
convert=/usr/bin/convert

# Wall seconds of a command, its output discarded.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# A bilevel A4 300 dpi scan of "text" (lines of short black bars, shifted by variant k),
# Group 4 coded.
make_bilevel_scan() {
  local k=$1 out=$2 bars="" line word x y
  for line in $(seq 0 60); do
    y=$((300 + 50 * line + 3 * k))
    for word in $(seq 0 11); do
      x=$((200 + 170 * word + (line * 7 + k * 13) % 40))
      bars="$bars rectangle $x,$y $((x + 120 + (word * 11 + line) % 30)),$((y + 22))"
    done
  done
  "$convert" -size 2480x3508 xc:white -fill black -draw "$bars" \
    -density 300 -units PixelsPerInch -monochrome -compress Group4 "$out"
}

# A colour A4 300 dpi photo-like scan, variant k, as JPEG.
make_colour_scan() {
  "$convert" -size 2480x3508 plasma:fractal -seed "$1" -blur 0x1 -density 300 -units PixelsPerInch \
    -quality 90 "$2"
}

# Copies four variants made by `maker` into `count` pages named pageNN.EXT in `folder`.
make_pages() {
  local maker=$1 folder=$2 ext=$3 count=$4 k i
  mkdir -p "$folder"
  for k in 0 1 2 3; do "$maker" "$k" "$folder/seed$k.$ext"; done
  for i in $(seq -w 1 "$count"); do cp "$folder/seed$((10#$i % 4)).$ext" "$folder/page$i.$ext"; done
  rm -f "$folder"/seed*
}
