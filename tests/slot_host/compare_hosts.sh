#!/usr/bin/env bash
# Runs the native slot host (from the native build's folder) and the one built with
# Microsoft's ABI (HOST, in the Windows folder, under Wine) on the same samples; their
# folders must be equal byte for byte, except for the answers that differ by design: XPS
# output, which Wine's spooler does not offer, slot 0, which only the Microsoft layout has,
# and a PDF name outside the ANSI code page (UTF-8 natively, 1252 under Wine).
set -euo pipefail
native_bin=$1 windows_bin=$2 work=$3 wine_run=$4 host=$5
# Both documents carry the same creation date.
export SOURCE_DATE_EPOCH=1767225600

for program in "$native_bin/slot_host" "$native_bin/fcnv_make_samples" "$native_bin/fcnv"; do
  [ -x "$program" ] || { echo "no native build: $program is missing" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work/samples" "$work/native/split" "$work/windows/split"
"$native_bin/fcnv_make_samples" "$work/samples" >/dev/null
# A PDF of the samples that the library's own reader does not take (Group 4 pages, then
# cross-reference streams by qpdf), so that its pages come through the toolkit.
"$native_bin/fcnv" pdf --group4 -o "$work/group4.pdf" "$work"/samples/scan-0* >/dev/null
qpdf --object-streams=generate "$work/group4.pdf" "$work/samples/scans-xref-streams.pdf"

"$native_bin/slot_host" "$work/samples" "$work/native"
"$wine_run" "$windows_bin/$host" "$("$wine_run" winepath -w "$work/samples" | tr -d "\r")" \
  "$("$wine_run" winepath -w "$work/windows" | tr -d "\r")"

status=0
diff -r -x xps.txt -x slot0.txt -x ansi.txt -x '*.pdf' "$work/native" "$work/windows" || status=1
cmp "$work/native/scans.pdf" "$work/windows/scans.pdf" || status=1
# Natively the code page is UTF-8 and the name is written; Wine's 1252 cannot hold it.
grep -qx 'ConvertFilesToPdf Japanese name 0' "$work/native/ansi.txt" || { echo "natively the Japanese name failed" >&2; status=1; }
grep -qx 'ConvertFilesToPdf Japanese name -31' "$work/windows/ansi.txt" ||
  { echo "a name outside code page 1252 did not fail with -31" >&2; status=1; }
[ "$(find "$work/windows" -name '*.pdf' | wc -l)" -eq 1 ] || { echo "the refused name left a file" >&2; status=1; }
grep -qx 'IsXpsWriterInstalled 0' "$work/windows/xps.txt" || { echo "Wine reports an XPS writer" >&2; status=1; }
grep -qx 'ScalarDeletingDestructor returns the object 1' "$work/windows/slot0.txt" ||
  { echo "slot 0 is not the scalar deleting destructor" >&2; status=1; }
[ "$(ls "$work/native/split" | wc -l)" -eq 3 ] || { echo "the split made no three pages" >&2; status=1; }
[ "$(grep -c '^LoadPage toolkit pdf 0$' "$work/native/results.txt")" -eq 5 ] &&
  grep -qx 'OpenPageFile toolkit pdf 0' "$work/native/results.txt" ||
  { echo "the toolkit did not deliver the six pages of the cross-reference stream PDF" >&2; status=1; }
exit $status
