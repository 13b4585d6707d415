#!/usr/bin/env bash
# The README's table of the Windows build's libraries, written from the versions.txt that
# scripts/windows-deps.sh left in the prefix: `write` puts it between its two marker lines,
# `check` fails (showing the difference) when the README's table is not that one.
set -euo pipefail
versions=$1 readme=$2 mode=$3
begin='<!-- windows libraries: written from build-windows/deps/prefix/versions.txt by `make readme-windows` -->'
end='<!-- end of windows libraries -->'

table() {
  echo "| library | Debian source version | note |"
  echo "|---|---|---|"
  sed -E 's/^([^ ]+) ([^ ]+)( \((.*)\))?$/| \1 | \2 | \4 |/' "$versions"  | sed 's/|  |$/| |/'
}

grep -qxF -- "$begin" "$readme" && grep -qxF -- "$end" "$readme" || { echo "$readme has no table markers" >&2; exit 1; }
expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
awk -v begin="$begin" -v end="$end" -v table="$(table)" '
  $0 == begin { print; print table; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }' "$readme" >"$expected"
case $mode in
  write) cp "$expected" "$readme" ;;
  check)
    diff -u "$readme" "$expected" >&2 ||
      { echo "the table differs from $versions: run make readme-windows" >&2; exit 1; } ;;
  *) echo "usage: $0 VERSIONS README write|check" >&2; exit 2 ;;
esac
