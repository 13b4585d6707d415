#!/usr/bin/env bash
# Makes the PDF test set: colour, gray and bilevel scans of 1, 3 and 10 pages, each put into
# a PDF by nine tools as their users would call them. Writes OUT/<tool>-<kind>-<pages>.pdf.
# Any tool that fails fails the script: the set is the precondition of the tests using it.
set -euo pipefail
out=${1:?output folder}
rm -rf "$out"
mkdir -p "$out/scans"
cd "$out/scans"

# Scans: each page of its own size, so that a page taken for another shows.
for i in $(seq 1 10); do
  w=$((180 + 8 * i)); h=$((120 + 4 * i))
  convert -size ${w}x${h} -seed $i plasma:fractal -blur 0x1 -quality 90 "colour-$i.jpg"
  convert -size ${w}x${h} -seed $i plasma:fractal -colorspace gray -depth 8 "gray-$i.png"
  # A bilevel page: shapes over a speckled band, enough detail that every tool stores it
  # as an image object of its own rather than inline in the content.
  convert -size ${w}x${h} -seed $i xc:gray50 +noise Random -colorspace gray -threshold 60% \
    -fill white -draw "rectangle 0,$((h / 2)) $w,$h" -fill black \
    -draw "circle $((w / 2)),$((3 * h / 4)) $((w / 2)),$((h / 2 + 4))" \
    -draw "rectangle 8,$((h / 2 + 8)) $((20 + 6 * i)),$((h / 2 + 16 + 2 * i))" -type bilevel -depth 1 "bilevel-$i.png"
  convert "bilevel-$i.png" -compress Group4 "bilevel-$i.tif"
  convert "colour-$i.jpg" -compress lzw "colour-$i.tif"
  convert "gray-$i.png" -compress lzw "gray-$i.tif"
done

pages() { seq 1 "$1"; }
inputs() { local kind=$1 n=$2 ext=$3; for i in $(pages "$n"); do echo "$kind-$i.$ext"; done; }
declare -A source=([colour]=jpg [gray]=png [bilevel]=tif)
export OMP_THREAD_LIMIT=1  # tesseract's threads gain nothing on these small pages

for kind in colour gray bilevel; do
  for n in 1 3 10; do
    name="$kind-$n"
    ext=${source[$kind]}
    # img2pdf: JPEG as it is, PNG as Flate with predictors, Group 4 TIFF as it is.
    img2pdf $(inputs "$kind" "$n" "$ext") -o "../img2pdf-$name.pdf"
    # tiff2pdf: one multi-page TIFF.
    tiffcp $(inputs "$kind" "$n" tif) "all-$name.tif"
    # (tiff2pdf's JPEG pass-through of JPEG-coded TIFFs writes two SOI markers, data that
    # no strict decoder takes; it codes the colour pages itself here.)
    if [ "$kind" = colour ]; then t2p=(-j -q 90); else t2p=(); fi
    tiff2pdf "${t2p[@]}" -o "../tiff2pdf-$name.pdf" "all-$name.tif"
    # ImageMagick (its PDF coder goes by the PDFA name here: Debian's policy forbids "PDF").
    case $kind in
      colour) convert $(inputs "$kind" "$n" jpg) -compress jpeg "PDFA:../imagemagick-$name.pdf" ;;
      gray) convert $(inputs "$kind" "$n" png) -compress zip "PDFA:../imagemagick-$name.pdf" ;;
      bilevel) convert $(inputs "$kind" "$n" png) -compress Group4 "PDFA:../imagemagick-$name.pdf" ;;
    esac
    case $kind in
      colour) gm convert $(inputs "$kind" "$n" jpg) -compress JPEG "../graphicsmagick-$name.pdf" ;;
      gray) gm convert $(inputs "$kind" "$n" png) -compress Zip "../graphicsmagick-$name.pdf" ;;
      bilevel) gm convert $(inputs "$kind" "$n" tif) -compress Group4 "../graphicsmagick-$name.pdf" ;;
    esac
    gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o "../ghostscript-$name.pdf" "../img2pdf-$name.pdf"
    # ocrmypdf without waiting for recognition: its own output and optimisation.
    ocrmypdf -q --output-type pdf --tesseract-timeout 0 "../img2pdf-$name.pdf" "../ocrmypdf-$name.pdf"
    # qpdf: object and cross-reference streams.
    qpdf --object-streams=generate "../img2pdf-$name.pdf" "../qpdf-$name.pdf"
    mutool convert -o "../mutool-$name.pdf" "all-$name.tif" >/dev/null
    inputs "$kind" "$n" "$ext" > "$name.list"
    tesseract "$name.list" "../tesseract-$name" --psm 3 pdf >/dev/null 2>&1
  done
done
cd .. && rm -rf scans
ls *.pdf | wc -l
