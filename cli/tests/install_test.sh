#!/usr/bin/env bash
# cmake --install into a scratch prefix; the installed fcnv, reached through the PATH,
# converts with the installed modules alone.
#   install_test.sh BUILD_DIR [HAVE_REFERENCE]
# HAVE_REFERENCE: true when the build generated the host's reference with Doxygen.
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
build=$1
have_reference=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in fcnv libwinapi.so ZqPmFcnv.so Ltkrn15u.so Ltfil15u.so ZqImgPdf.so; do
  test -f "$prefix/lib/zqpmfcnv/$file" || { echo "not installed: lib/zqpmfcnv/$file"; exit 1; }
done
test -f "$prefix/include/ZqPmFcnv.h" || { echo "not installed: include/ZqPmFcnv.h"; exit 1; }
# The platform layer's test controls stay in the build tree.
if nm -D --defined-only "$prefix/lib/zqpmfcnv/libwinapi.so" | grep -q WinapiTest; then
  echo "the installed libwinapi.so exports test controls"; exit 1
fi
test ! -e "$prefix/include/zqpmfcnv/winapi/test_printers.h" || { echo "test header installed"; exit 1; }
test -L "$prefix/bin/fcnv" || { echo "no link bin/fcnv"; exit 1; }

# The manual page, written from the program's help, and the bash completion.
page="$prefix/share/man/man1/fcnv.1"
test -f "$page" || { echo "not installed: share/man/man1/fcnv.1"; exit 1; }
for text in '^\.TH FCNV "1"' 'fcnv 1\.' '\\-\\-first\\-page' 'EXIT STATUS' 'QUALITY' '^\.B extract'; do
  grep -q "$text" "$page" || { echo "the manual page lacks $text"; exit 1; }
done
if command -v man >/dev/null; then
  man -l "$page" 2>/dev/null | grep -q "stopped by signal N" || { echo "the manual page does not render"; exit 1; }
fi
completion="$prefix/share/bash-completion/completions/fcnv"
test -f "$completion" || { echo "not installed: share/bash-completion/completions/fcnv"; exit 1; }
# What bash proposes after "fcnv p", "fcnv pdf --fi" and "fcnv save a.png -t ti".
complete_line() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _fcnv; echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
test "$(complete_line fcnv p)" = "pdf" || { echo "completion of subcommands: $(complete_line fcnv p)"; exit 1; }
test "$(complete_line fcnv pdf --fi)" = "--first-page --fit-a4" || { echo "completion of options: $(complete_line fcnv pdf --fi)"; exit 1; }
test "$(complete_line fcnv save a.png -t ti)" = "tif tiff" || { echo "completion of types: $(complete_line fcnv save a.png -t ti)"; exit 1; }
test "$(complete_line fcnv e)" = "extract" || { echo "completion of extract: $(complete_line fcnv e)"; exit 1; }
test "$(complete_line fcnv extract a.pdf --p)" = "--pages" || { echo "completion of extract's options: $(complete_line fcnv extract a.pdf --p)"; exit 1; }
for header in ZqPmFcnv.h ZqPmFcnvDibSize.h ZqPmFcnvVersion.h; do
  test -f "$prefix/include/$header" || { echo "not installed: include/$header"; exit 1; }
done
case "$have_reference" in
  1|ON|TRUE|true|YES|yes)
    grep -rq "SetLoadBitsPerPixel" "$prefix/share/doc/ZqPmFcnv/reference/" ||
      { echo "the reference is not installed, or does not describe the interface"; exit 1; } ;;
esac

mkdir "$scratch/samples"
"$build/bin/fcnv_make_samples" "$scratch/samples" --scale 8
cd "$scratch/samples"
export PATH="$prefix/bin:$PATH"
test "$(command -v fcnv)" = "$prefix/bin/fcnv"
fcnv info scan-04-bilevel.tif | grep -q "1 bit per pixel" || { echo "info failed"; exit 1; }
fcnv pdf -o scans.pdf scan-01-colour.jpg scan-04-bilevel.tif | grep -q "wrote 2 pages"
fcnv -V | grep -q "^fcnv 1\." || { echo "fcnv -V: $(fcnv -V)"; exit 1; }
test "$(fcnv info --json scans.pdf | sed -E 's/.*"pages": ([0-9]+).*/\1/')" = 2
echo "installed fcnv works from $prefix/bin"
