#!/usr/bin/env bash
# fcnv's everyday jobs with the habits other image tools teach: every page of a file of
# several pages, page lists, "-" for standard input and output, device names. Each case is
# a command run in a copy of the fixture, its exit status, the files it must make (with
# their page counts), a part of its standard output and one of its standard error. Every
# file that was there before must stay unchanged, nothing else may appear (no file named
# "-"), and the temporary folder must be left empty.
#   jobs_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
bin=$(cd "$1/bin" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$bin:$PATH"
failures=0
fail() { echo "FAIL [$1] $2"; failures=$((failures + 1)); }
# Pages of an output: fcnv reads all but XPS, whose pages are the package's page parts.
pages_of() {
  case $1 in
    *.xps) unzip -l "$1" | grep -cE 'Pages/[0-9]+\.fpage$' ;;
    *) fcnv info --json "$1" | sed -E 's/.*"pages": ([0-9]+).*/\1/' ;;
  esac
}

# The fixture: the samples (multipage.tif has 3 pages) and a 40-page PDF.
fixture=$scratch/fixture
mkdir "$fixture"
"$bin/fcnv_make_samples" "$fixture" --scale 8 --multipage >/dev/null
(
  cd "$fixture"
  copies=()
  for _ in $(seq 1 13); do copies+=(multipage.tif); done
  fcnv multi -o book40.tif "${copies[@]}" scan-04-bilevel.tif --compress
  fcnv pdf -o book40.pdf book40.tif >/dev/null
  rm book40.tif
  size=$(stat -c %s book40.pdf)
  head -c $((size / 2)) book40.pdf > cut.pdf
  cp scan-06-chart.png 'back\slash.png'
)
# A folder of its own file system, made full, for the cases that need one: a tmpfs mounted
# in a mount namespace of the case's own (as root, or as the user's own root otherwise).
if [ "$(id -u)" = 0 ]; then export MOUNTNS="unshare -m"; else export MOUNTNS="unshare -rm"; fi
test "$(cd "$fixture" && pages_of book40.pdf)" = 40

work=$scratch/work
tmp=$scratch/tmp
snapshot() { (cd "$1" && find . -print0 | sort -z |
  xargs -0 -I{} sh -c 'if [ -f "{}" ]; then printf "%s %s\n" "{}" "$(md5sum < "{}" | cut -c1-32)"; else printf "%s\n" "{}"; fi'); }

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

# name | command (run in the folder, with bash; "%" stands for a pipe) | status | new files (NAME:PAGES ...) | in stdout | in stderr
jobs=(
  # Every page, never page 1 alone.
  "save TIFF to TIFF|fcnv save multipage.tif -o s.tif|0|s.tif:3||"
  "save TIFF to PNG|fcnv save multipage.tif -o s.png|0|s_001.png:1 s_002.png:1 s_003.png:1|wrote 3 pages as s_001.png to s_003.png|"
  "save PDF to TIFF|fcnv save book40.pdf -o book.tif --compress|0|book.tif:40||"
  "save PDF to XPS|fcnv save book40.pdf -o book.xps|0|book.xps:40||"
  "save one page|fcnv save multipage.tif -o two.png --page 2|0|two.png:1||"
  "load every page|fcnv load multipage.tif -o l.bmp|0|l_001.bmp:1 l_002.bmp:1 l_003.bmp:1|wrote 3 pages|"
  "load one page|fcnv load book40.pdf -o l.bmp --page 40|0|l.bmp:1||"
  "load every page with --bits|fcnv load multipage.tif -o l.bmp --bits 24|2|||--bits applies to the first only; add --page 1"
  # Page lists.
  "save a list to PNG|fcnv save book40.pdf -o b.jpg --pages 38-|0|b_038.jpg:1 b_039.jpg:1 b_040.jpg:1||"
  "save a list to TIFF|fcnv save book40.pdf -o b.tif --pages 2-4,7|0|b.tif:4||"
  "multi through the files|fcnv multi -o m.tif multipage.tif scan-01-colour.jpg --pages 3-|0|m.tif:2||"
  "pdf from the start|fcnv pdf -o p.pdf book40.pdf --pages -3|0|p.pdf:3|wrote 3 pages to p.pdf|"
  "split a list|fcnv split multipage.tif -o pages/ --pages 1,3|0|pages/multipage_001.BMP:1 pages/multipage_003.BMP:1 pages/||"
  "list past the end|fcnv pdf -o p.pdf book40.pdf --pages 2-50|1|||fcnv pdf: --pages: page 50 is past the last page (there are 40 pages)"
  "list past the end in split|fcnv split multipage.tif -o pages/ --pages 4|1|||multipage.tif: --pages: page 4 is past the last page (there are 3 pages)"
  "page past the end|fcnv save multipage.tif -o s.png --page 4|1|||multipage.tif: --page: page 4 is past the last page (there are 3 pages)"
  "list backwards|fcnv multi -o m.tif multipage.tif --pages 3-1|2|||\"3-1\" runs backwards"
  "page twice|fcnv pdf -o p.pdf multipage.tif --pages 1-2,2|1|||page 2 is named twice"
  "page 0 in words|fcnv info multipage.tif --page 0|2|||pages are counted from 1, so there is no page 0"
  "list and first pages|fcnv pdf -o p.pdf multipage.tif --pages 2 --first-page|2|||excludes"
  # Standard input and output; device names.
  "info of standard input|fcnv info - < multipage.tif|0||page 1 of 3|"
  "save from standard input|cat scan-06-chart.png % fcnv save - -o in.png|0|in.png:1||"
  "multi from standard input|fcnv multi -o all.tif scan-01-colour.jpg - < book40.pdf|0|all.tif:41||"
  "save to standard output|fcnv save scan-06-chart.png -o - -t png > got.png|0|got.png:1||"
  "pdf to standard output|fcnv pdf -o - multipage.tif > got.pdf|0|got.pdf:3||wrote 3 pages to standard output"
  "piped through|fcnv save - -o - -t tif < book40.pdf % fcnv info --json - > got.json && grep -q '\"pages\": 40' got.json|0|got.json:skip||"
  "device named|fcnv save scan-06-chart.png -o /dev/stdout -t jpg > dev.jpg|0|dev.jpg:1||"
  "no type for standard output|fcnv save scan-06-chart.png -o -|2|||give --type"
  "pages to standard output|fcnv save multipage.tif -o - -t png|2|||has 3 pages to write and standard output takes one file"
  "folder output to standard output|fcnv split multipage.tif -o -|2|||-o - is standard output, and this command writes files into a folder"
  "standard input twice|fcnv pdf -o p.pdf - - < multipage.tif|2|||standard input (-) can be read only once"
  "empty standard input|fcnv info - < /dev/null|1|||standard input: an empty file, not an image"
  # Messages that give the real reason.
  "full tmpfs named|mkdir full && \$MOUNTNS bash -c 'mount -t tmpfs -o size=256k fcnv-full full && head -c 230000 /dev/zero > full/filler && fcnv pdf -o full/out.pdf scan-01-colour.jpg scan-02-colour.jpg scan-03-gray.jpg; s=\$?; ls -A full > left.txt; exit \$s'|1|full/ left.txt:skip||full/out.pdf: No space left on device (ConvertFilesToPdf failed"
  "full tmpfs named by save|mkdir full && \$MOUNTNS bash -c 'mount -t tmpfs -o size=256k fcnv-full full && head -c 230000 /dev/zero > full/filler && fcnv save book40.pdf -o full/out.tif; s=\$?; ls -A full > left.txt; exit \$s'|1|full/ left.txt:skip||full/out.tif: No space left on device"
  "cut PDF by info|fcnv info cut.pdf|1|||cut.pdf: a damaged PDF, cut short (it has no end-of-file marker)"
  "cut PDF by load|fcnv load cut.pdf -o l.bmp --page 2|1|||cut.pdf: a damaged PDF, cut short (it has no end-of-file marker)"
  "cut PDF by save|fcnv save cut.pdf -o s.tif|1|||cut.pdf: a damaged PDF, cut short (it has no end-of-file marker)"
  "cut PDF by split|fcnv split cut.pdf -o pages/|1|||cut.pdf: a damaged PDF, cut short (it has no end-of-file marker)"
  "cut PDF by pdf|fcnv pdf -o p.pdf scan-01-colour.jpg cut.pdf|1|||cut.pdf: a damaged PDF, cut short (it has no end-of-file marker)"
  "cut PDF by multi|fcnv multi -o m.tif cut.pdf|1|||cut.pdf: a damaged PDF, cut short (it has no end-of-file marker)"
  "backslash input explained|fcnv info 'back\\slash.png'|1|||back\\slash.png: the name holds \"\\\", which the library reads as a folder separator"
  "backslash output explained|fcnv save scan-06-chart.png -o 'out\\name.png'|2|||the library reads as a folder separator"
  # Options that did nothing are refused; those that excluded each other combine.
  "bilevel JPEG|fcnv save scan-06-chart.png -o b.jpg --bilevel|2|||--bilevel does not apply to JPEG output"
  "misspelt setup key|fcnv pdf -o p.pdf scan-01-colour.jpg --setup 'Title=x;Autor=me'|2|||--setup: unknown key \"Autor\""
  "library setup keys|fcnv pdf -o p.pdf scan-01-colour.jpg --setup 'KeepJpeg=Yes;GrayPages=no'|0|p.pdf:1|wrote 1 page|"
  "title on A4 pages|fcnv pdf -o p.pdf scan-01-colour.jpg --title 'My scan' --fit-a4 --group4 && pdfinfo p.pdf > info.txt|0|p.pdf:1 info.txt:skip|wrote 1 page|"
)

devicePlanted=no
[ ! -e /dev/stdout.jpg ] || devicePlanted=yes
for row in "${jobs[@]}"; do
  IFS='|' read -r name command status new out message <<< "$row"
  command=${command//%/|}
  fresh
  before=$(snapshot "$work")
  set +e
  (cd "$work" && TMPDIR=$tmp bash -c "$command" > "$scratch/out" 2> "$scratch/err")
  got=$?
  set -e
  if [ "$got" != "$status" ]; then fail "$name" "exit status $got, not $status: $(cat "$scratch/err")"; fi
  if [ -n "$out" ] && ! grep -qF -- "$out" "$scratch/out"; then fail "$name" "no \"$out\" in: $(cat "$scratch/out")"; fi
  if [ -n "$message" ] && ! grep -qF -- "$message" "$scratch/err"; then fail "$name" "no \"$message\" in: $(cat "$scratch/err")"; fi
  if [ -z "$message" ] && [ -s "$scratch/err" ]; then fail "$name" "unexpected message: $(cat "$scratch/err")"; fi
  # A file that is no image (got.json) is checked by its command; only its presence here.
  checked=""
  for entry in $new; do
    if [ "${entry##*:}" = skip ]; then
      [ -f "$work/${entry%%:*}" ] || fail "$name" "no ${entry%%:*}"
      cp "$work/${entry%%:*}" "$scratch/info" 2>/dev/null || true
      rm -f "$work/${entry%%:*}"
    else
      checked+="$entry "
    fi
  done
  check_after "$name" "$(printf '%s\n' "$before")" "$checked"
  case $name in
    "full tmpfs named"*) [ "$(cat "$scratch/info")" = filler ] || fail "$name" "left on the full file system: $(cat "$scratch/info")" ;;
  esac
  if [ "$name" = "title on A4 pages" ]; then
    grep -q '^Title: *My scan$' "$scratch/info" || fail "$name" "no title: $(cat "$scratch/info")"
    grep -q '^Page size: *595 x 842 pts' "$scratch/info" || fail "$name" "no A4 page: $(cat "$scratch/info")"
  fi
done
# A device name is written into, never made a file beside the device.
if [ "$devicePlanted" = no ] && [ -e /dev/stdout.jpg ]; then
  fail "device named" "/dev/stdout.jpg was made"
  rm -f /dev/stdout.jpg
fi

# Completion: names with spaces whole, each subcommand's own types, every option its help
# lists.
fresh
touch "$work/my scan.jpg"
complete() { :; }  # the completion file registers itself; not needed here
# shellcheck source=../completion/fcnv.bash
source "$(dirname "$0")/../completion/fcnv.bash"
unset -f complete
completed() {  # the candidates for the words given, the last one being completed, one a line
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  (cd "$work" && _fcnv && printf '%s\n' "${COMPREPLY[@]}")
}
[ "$(completed fcnv save my)" = "my scan.jpg" ] || fail "completion" "\"my\" gave: $(completed fcnv save my | tr '\n' '|')"
[ "$(completed fcnv pdf -o out.pdf "my s")" = "my scan.jpg" ] || fail "completion" "\"my s\" gave: $(completed fcnv pdf -o out.pdf "my s" | tr '\n' '|')"
[ "$(completed fcnv pdf -t "")" = pdf ] || fail "completion" "pdf's types: $(completed fcnv pdf -t "" | tr '\n' ' ')"
[ "$(completed fcnv load -t "")" = bmp ] || fail "completion" "load's types: $(completed fcnv load -t "" | tr '\n' ' ')"
! grep -qx pdf <<< "$(completed fcnv save -t "")" || fail "completion" "save is offered pdf"
for command in info load save multi split pdf extract xps-available; do
  offered=$(completed fcnv "$command" -)
  for option in $(fcnv "$command" --help | grep -E '^  -' | awk '{print $1}' | tr ',' ' '); do
    grep -qx -- "$option" <<< "$offered" || fail "completion" "$command does not offer $option"
  done
done

# A run killed outright (SIGKILL) cannot clean up: its temporary folder and the private
# folder beside its output stay until the next run, which removes them and nothing else.
fresh
mkdir "$work/keep" "$work/.fcnv-notarun" "$tmp/fcnv-other"
before=$(snapshot "$work")
(cd "$work" && TMPDIR=$tmp exec fcnv pdf -o killed.pdf book40.pdf book40.pdf book40.pdf > /dev/null 2>&1) &
job=$!
until compgen -G "$work/.fcnv-$job-*" >/dev/null && compgen -G "$tmp/fcnv-$job-*/page-000002.tif" >/dev/null; do
  kill -0 "$job" 2>/dev/null || break
  sleep 0.005
done
kill -KILL "$job" 2>/dev/null || fail "killed run" "the run ended before it could be killed"
wait "$job" || true
compgen -G "$work/.fcnv-$job-*" >/dev/null || fail "killed run" "no private folder beside the output was left to remove"
compgen -G "$tmp/fcnv-$job-*" >/dev/null || fail "killed run" "no temporary folder was left to remove"
(cd "$work" && TMPDIR=$tmp fcnv save scan-06-chart.png -o next.png) || fail "killed run" "the next run failed"
rm -f "$work/next.png"
[ "$(snapshot "$work")" = "$before" ] || fail "killed run" "the next run left: $(diff <(echo "$before") <(snapshot "$work") | grep '^[<>]' | tr '\n' ' ')"
[ "$(ls -A "$tmp")" = fcnv-other ] || fail "killed run" "the temporary folder holds: $(ls -A "$tmp" | tr '\n' ' ')"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "every job gave every page asked for and nothing else"
