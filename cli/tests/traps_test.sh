#!/usr/bin/env bash
# fcnv used with the habits of other image tools, and interrupted: each case is a command,
# its exit status, what the folder holds afterwards and the message. Every file that was
# there before must be there unchanged afterwards, the files a case names as new must be
# there with their page counts, nothing else may appear, and the temporary folder must be
# left empty.
#   traps_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
bin=$(cd "$1/bin" && pwd)
scratch=$(mktemp -d)
# Only this shell cleans up: a job's shell killed before it runs fcnv runs the trap too.
main=$BASHPID
trap '[ "$BASHPID" != "$main" ] || rm -rf "$scratch"' EXIT
export PATH="$bin:$PATH"
failures=0
fail() { echo "FAIL [$1] $2"; failures=$((failures + 1)); }

# The fixture: the samples, a 20-page TIFF, a PDF and a document under an output's name,
# a link to a TIFF, a file cut short and one that is no image.
fixture=$scratch/fixture
mkdir "$fixture"
"$bin/fcnv_make_samples" "$fixture" --scale 8 --multipage >/dev/null
(
  cd "$fixture"
  fcnv multi -o book20.tif multipage.tif multipage.tif multipage.tif multipage.tif multipage.tif \
    multipage.tif scan-04-bilevel.tif scan-05-bilevel.tif --compress
  fcnv pdf -o old.pdf scan-01-colour.jpg >/dev/null
  head -c 2000 scan-02-colour.jpg > cut.jpg
  echo "not an image" > junk.png
  ln -s multipage.tif link.tif
  mkdir sub
)
test "$(cd "$fixture" && fcnv info --json book20.tif | sed -E 's/.*"pages": ([0-9]+).*/\1/')" = 20

work=$scratch/work
tmp=$scratch/tmp
snapshot() { (cd "$1" && find . -path ./.stdout -prune -o -path ./.stderr -prune -o -print0 | sort -z |
  xargs -0 -I{} sh -c 'if [ -f "{}" ] && [ ! -L "{}" ]; then printf "%s %s\n" "{}" "$(md5sum < "{}" | cut -c1-32)"; else printf "%s\n" "{}"; fi'); }
pages_of() { fcnv info --json "$1" | sed -E 's/.*"pages": ([0-9]+).*/\1/'; }

# Checks the folder and the temporary folder after a case; $3 lists the new files as
# NAME:PAGES, and new folders as NAME/.
check_after() {
  local name=$1 before=$2 new=$3 after entry file count
  after=$(snapshot "$work")
  for entry in $new; do
    if [ "${entry%/}" != "$entry" ]; then
      [ -d "$work/$entry" ] || fail "$name" "no folder $entry"
      after=$(printf '%s\n' "$after" | grep -vx "\./${entry%/}" || true)
      continue
    fi
    file=${entry%%:*} count=${entry##*:}
    if [ ! -f "$work/$file" ]; then fail "$name" "no $file"; continue; fi
    [ "$(cd "$work" && pages_of "$file")" = "$count" ] || fail "$name" "$file has $(cd "$work" && pages_of "$file") pages, not $count"
    after=$(printf '%s\n' "$after" | grep -v "^\./$file\( \|$\)" || true)
  done
  [ "$after" = "$before" ] || fail "$name" "the folder changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
  [ -z "$(ls -A "$tmp")" ] || fail "$name" "left in the temporary folder: $(cd "$tmp" && find . -mindepth 1 | tr '\n' ' ')"
}

fresh() { rm -rf "$work" "$tmp"; cp -a "$fixture" "$work"; mkdir "$tmp"; }

# name | command (run in the folder) | status | new files (NAME:PAGES ...) | message on stderr
traps=(
  "img2pdf order|fcnv pdf scan-01-colour.jpg scan-02-colour.jpg|2||--output is required"
  "tiffcp order|fcnv multi multipage.tif scan-04-bilevel.tif scan-05-bilevel.tif new.tif --type tif|2||--output is required"
  "output is an input|fcnv multi -o multipage.tif scan-04-bilevel.tif multipage.tif|2||multipage.tif is the input multipage.tif"
  "output is an input by another spelling|fcnv pdf -o ./sub/../old.pdf scan-01-colour.jpg old.pdf|2||is the input old.pdf"
  "output is an input through a link|fcnv multi -o link.tif scan-04-bilevel.tif multipage.tif|2||link.tif is the input multipage.tif"
  "output is the input of save|fcnv save scan-06-chart.png -o ./scan-06-chart.png|2||is the input scan-06-chart.png"
  "every page to pdf|fcnv pdf -o book.pdf book20.tif|0|book.pdf:20|"
  "every page to multi|fcnv multi -o book.tif scan-01-colour.jpg book20.tif|0|book.tif:21|"
  "first pages only|fcnv pdf -o book.pdf --first-page book20.tif multipage.tif|0|book.pdf:2|"
  "missing input named|fcnv pdf -o scans.pdf scan-01-colour.jpg missing.jpg|1||missing.jpg: No such file or directory (GetImageInfo failed with -21"
  "input cut short named|fcnv pdf -o scans.pdf scan-01-colour.jpg cut.jpg|1||cut.jpg: damaged or cut short ("
  "no image named|fcnv multi -o scans.tif scan-01-colour.jpg junk.png|1||junk.png: not an image of a format read here"
  "folder as input named|fcnv pdf -o scans.pdf sub|1||sub: is a folder, not a file"
  "failure keeps the earlier output|fcnv pdf -o old.pdf scan-02-colour.jpg missing.jpg|1||missing.jpg: No such file"
  "missing output folder named|fcnv pdf -o no/such/scans.pdf scan-01-colour.jpg|1||no/such/scans.pdf: cannot write there: No such file or directory"
  "type from the extension|fcnv save scan-06-chart.png -o chart.TIFF|0|chart.TIFF:1|"
  "jpeg spelled out|fcnv save scan-06-chart.png -o chart.jpeg -q 90%|0|chart.jpeg:1|"
  "type given for an odd extension|fcnv save scan-06-chart.png -o chart.scan -t tiff|0|chart.scan:1|"
  "extension against the type|fcnv save scan-06-chart.png -o chart.png -t jpg|2||the extension says png but --type says jpg"
  "load to another type|fcnv load multipage.tif --page 3 -o page.png|2||load writes BMP files"
  "pdf to another type|fcnv pdf -o scans.tif scan-01-colour.jpg|2||this command writes pdf, not tif"
  "no type at all|fcnv save scan-06-chart.png -o chart|2||no extension to tell the type by"
  "split into a new folder|fcnv split multipage.tif -o pages/|0|pages/multipage_001.BMP:1 pages/multipage_002.BMP:1 pages/multipage_003.BMP:1 pages/|"
  "failed split leaves no folder|fcnv split missing.tif -o pages/|1||missing.tif: No such file or directory"
  "pdfimages -all habit|fcnv extract old.pdf -o images|0|images/old.jpg:1 images/|"
  "extract's pages checked first|fcnv extract old.pdf -o images --pages 1,2|2||page 2 is past the last page"
  "extract of a TIFF refused|fcnv extract multipage.tif -o images|1||multipage.tif: not a PDF"
)

for row in "${traps[@]}"; do
  IFS='|' read -r name command status new message <<< "$row"
  fresh
  before=$(snapshot "$work")
  set +e
  (cd "$work" && TMPDIR=$tmp bash -c "$command" > "$scratch/out" 2> "$scratch/err")
  got=$?
  set -e
  if [ "$got" != "$status" ]; then fail "$name" "exit status $got, not $status: $(cat "$scratch/err")"; fi
  if [ -n "$message" ] && ! grep -qF -- "$message" "$scratch/err"; then fail "$name" "no \"$message\" in: $(cat "$scratch/err")"; fi
  if [ -z "$message" ] && [ -s "$scratch/err" ]; then fail "$name" "unexpected message: $(cat "$scratch/err")"; fi
  check_after "$name" "$(printf '%s\n' "$before")" "$new"
done

# Interrupts of a 100-page job at several moments: once its temporary folder exists, once
# its first page file is written, half way through its page files, and once the PDF
# writer's document exists.
# Every case must end with 128 + the signal, the folder as it was (old.pdf, the output,
# unchanged) and nothing in the temporary folder.
(
  cd "$fixture"
  mkdir big
  fcnv_make_samples big --scale 2 >/dev/null
  big=()
  for i in $(seq 1 17); do big+=(big/scan-0*); done
  fcnv multi -o book100.tif "${big[@]:0:100}" --compress
  rm -rf big
)
test "$(cd "$fixture" && pages_of book100.tif)" = 100

set -m  # each job in a process group of its own, with the stop signals not ignored
moment_reached() {
  case $1 in
    start) compgen -G "$tmp/fcnv-*" >/dev/null ;;
    first-page) compgen -G "$tmp/*/page-000001.tif" >/dev/null ;;
    half-way) compgen -G "$tmp/*/page-000050.tif" >/dev/null ;;
    document) compgen -G "$work/.fcnv-*/.old.pdf.*" >/dev/null ;;
  esac
}

# signal | moment | to the process or its whole group (as a terminal's Ctrl-C)
interrupts=(
  "INT|start|process" "INT|first-page|process" "INT|half-way|process" "INT|document|process"
  "TERM|first-page|process" "TERM|half-way|process" "TERM|document|process"
  "HUP|half-way|process" "HUP|document|process"
  "INT|half-way|group" "INT|document|group"
)
for row in "${interrupts[@]}"; do
  IFS='|' read -r signal moment target <<< "$row"
  name="SIG$signal at $moment to the $target"
  fresh
  before=$(snapshot "$work")
  cd "$work"
  TMPDIR=$tmp fcnv pdf -o old.pdf book100.tif > "$scratch/out" 2> "$scratch/err" &
  job=$!
  cd - >/dev/null
  until moment_reached "$moment"; do
    if ! kill -0 "$job" 2>/dev/null; then break; fi
    sleep 0.005
  done
  if kill -0 "$job" 2>/dev/null; then
    if [ "$target" = group ]; then kill -s "$signal" -- "-$job"; else kill -s "$signal" "$job"; fi
  fi
  set +e
  wait "$job"
  got=$?
  set -e
  expected=$((128 + $(kill -l "$signal")))
  [ "$got" = "$expected" ] || fail "$name" "exit status $got, not $expected (the job ended before the moment?) $(cat "$scratch/err")"
  [ ! -s "$scratch/out" ] || fail "$name" "printed: $(cat "$scratch/out")"
  check_after "$name" "$(printf '%s\n' "$before")" ""
done

# A run started with SIGHUP ignored (nohup, a shell's trap '' HUP) keeps it ignored: a
# hang-up half way through is no stop, and the run writes its output.
ignored=(
  "nohup|exec nohup fcnv pdf -o new.pdf book100.tif"
  "trap|trap '' HUP; exec fcnv pdf -o new.pdf book100.tif"
)
for row in "${ignored[@]}"; do
  IFS='|' read -r how command <<< "$row"
  name="SIGHUP ignored at start ($how)"
  fresh
  before=$(snapshot "$work")
  (cd "$work" && TMPDIR=$tmp exec bash -c "$command" < /dev/null > "$scratch/out" 2> "$scratch/err") &
  job=$!
  until moment_reached half-way; do
    if ! kill -0 "$job" 2>/dev/null; then break; fi
    sleep 0.005
  done
  sent=no
  if kill -s HUP "$job" 2>/dev/null; then sent=yes; fi
  set +e
  wait "$job"
  got=$?
  set -e
  [ "$sent" = yes ] || fail "$name" "the run ended before the hang-up could be sent"
  [ "$got" = 0 ] || fail "$name" "exit status $got, not 0: $(cat "$scratch/err")"
  check_after "$name" "$(printf '%s\n' "$before")" "new.pdf:100"
done
set +m

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "every trap and interrupt left the files as they were"
