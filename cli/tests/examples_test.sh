#!/usr/bin/env bash
# The example hosts of examples/, built against the installed package with find_package (and
# one of them by hand with the flags of pkg-config), each run on sample scans, each output
# checked with an outside reader (ImageMagick's identify, libtiff's tiffinfo, poppler).
#   examples_test.sh SOURCE_DIR BUILD_DIR [COMPILER_FLAGS]
# COMPILER_FLAGS: the sanitizer flags of a sanitizer build, which its hosts need as well.
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
flags=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
samples="$scratch/samples"
hosts="$scratch/hosts"
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir -p "$samples"
"$build/bin/fcnv_make_samples" "$samples" --scale 8 --multipage >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
# "WIDTH HEIGHT" of page N (from 1) of a manifest line.
page_size() { grep "^$1 " "$samples/manifest.txt" | awk -v n="$2" '{ print $(3 * n - 1), $(3 * n) }'; }
image_size() { identify -format '%w %h' "$1"; }
expect_size() {  # FILE NAME PAGE
  local want got
  want=$(page_size "$2" "$3")
  got=$(image_size "$1")
  [ "$got" = "$want" ] || fail "$1 is $got, expected $want"
}

cmake -S "$source/examples" -B "$hosts" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$hosts" >/dev/null
cd /  # the hosts find the library through the package, never through the current folder

# Describe and load: every page of a three-page file, then a one-page file.
out="$scratch/describe" && mkdir -p "$out"
"$hosts/describe_and_load" "$samples/multipage.tif" "$out" > "$out/lines"
[ "$(grep -c '^page [123] of 3: .* 1 bits per pixel$' "$out/lines")" = 3 ] || fail "describe: $(cat "$out/lines")"
for page in 1 2 3; do expect_size "$out/page-$page.bmp" multipage.tif "$page"; done
"$hosts/describe_and_load" "$samples/scan-03-gray.jpg" "$out" > "$out/lines"
grep -q '^page 1 of 1: .* 8 bits per pixel$' "$out/lines" || fail "describe gray: $(cat "$out/lines")"
expect_size "$out/page-1.bmp" scan-03-gray.jpg 1

# Save as each type: the chart as BMP, PNG, JPEG, TIFF (LZW) and bilevel TIFF (Group 4).
out="$scratch/save" && mkdir -p "$out"
"$hosts/save_as_each_type" "$samples/scan-06-chart.png" "$out" >/dev/null
for name in page.bmp page.png page.jpg page.tif bilevel.tif; do expect_size "$out/$name" scan-06-chart.png 1; done
[ "$(identify -format '%m' "$out/page.jpg")" = JPEG ] || fail "page.jpg is not JPEG data"
[ "$(identify -format '%m' "$out/page.png")" = PNG ] || fail "page.png is not PNG data"
tiffinfo "$out/page.tif" 2>/dev/null | grep -q 'Compression Scheme: LZW' || fail "page.tif is not LZW"
tiffinfo "$out/bilevel.tif" 2>/dev/null | grep -q 'Compression Scheme: CCITT Group 4' || fail "bilevel.tif is not G4"

# Split with progress: one BMP per page, notices 0, 33, 66 and 100 through the message loop.
out="$scratch/split" && mkdir -p "$out"
"$hosts/split_with_progress" "$samples/multipage.tif" "$out" > "$out/lines"
[ "$(grep '^progress' "$out/lines" | tr '\n' ' ')" = "progress 0% progress 33% progress 66% progress 100% " ] ||
  fail "split progress: $(cat "$out/lines")"
grep -q '^split 3 pages$' "$out/lines" || fail "split: $(cat "$out/lines")"
for page in 1 2 3; do expect_size "$out/multipage_00$page.BMP" multipage.tif "$page"; done

# A multi-page TIFF of three scans, in order.
"$hosts/multipage_tiff" "$scratch/book.tif" "$samples/scan-04-bilevel.tif" "$samples/scan-01-colour.jpg" \
  "$samples/scan-03-gray.jpg" >/dev/null
[ "$(tiffinfo "$scratch/book.tif" 2>/dev/null | grep -c '^TIFF Directory')" = 3 ] || fail "book.tif has not 3 pages"
expect_size "$scratch/book.tif[0]" scan-04-bilevel.tif 1
expect_size "$scratch/book.tif[1]" scan-01-colour.jpg 1
expect_size "$scratch/book.tif[2]" scan-03-gray.jpg 1

# Scans to one PDF with document information.
"$hosts/scans_to_pdf" "$scratch/scans.pdf" "Title=Example scans;Author=Example host" \
  "$samples/scan-01-colour.jpg" "$samples/scan-05-bilevel.tif" >/dev/null
info=$(pdfinfo "$scratch/scans.pdf")
grep -q '^Pages: *2$' <<<"$info" || fail "scans.pdf pages: $info"
grep -q '^Title: *Example scans$' <<<"$info" || fail "scans.pdf title: $info"
grep -q '^Author: *Example host$' <<<"$info" || fail "scans.pdf author: $info"
images=$(pdfimages -list "$scratch/scans.pdf" | awk 'NR > 2 { print $4, $5, $9 }')
[ "$images" = "$(page_size scan-01-colour.jpg 1) jpeg
$(page_size scan-05-bilevel.tif 1) ccitt" ] || fail "scans.pdf images: $images"

# The same package through pkg-config, by hand.
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  # shellcheck disable=SC2046,SC2086
  c++ -std=c++17 $flags -o "$scratch/with-pkg-config" "$source/examples/describe_and_load.cpp" \
    $(pkg-config --cflags --libs zqpmfcnv)
  "$scratch/with-pkg-config" "$samples/scan-01-colour.jpg" "$scratch" | grep -q '^page 1 of 1: ' ||
    fail "pkg-config host"
else
  fail "pkg-config is not installed"
fi
echo "every example host built against the package and wrote what the outside readers expect"
