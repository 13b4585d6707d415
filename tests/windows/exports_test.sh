#!/usr/bin/env bash
# Each DLL exports by name exactly the functions its line of the list names (objdump -p's
# export table), the library its factory alone.
set -euo pipefail
bin=$1 list=$2
status=0
while read -r dll expected; do
  actual=$(i686-w64-mingw32-objdump -p "$bin/$dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | xargs)
  want=$(printf '%s\n' $expected | sort | xargs)
  if [ "$actual" != "$want" ]; then
    echo "$dll exports: $actual" >&2
    echo "$dll should export: $want" >&2
    status=1
  fi
done <"$list"
exit $status
