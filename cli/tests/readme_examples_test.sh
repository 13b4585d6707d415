#!/usr/bin/env bash
# Runs the example lines of the README's usage section as a reader would: in a folder of the
# demo's sample scans, with fcnv on the PATH. Every line must succeed.
#   readme_examples_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
source=$1
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/bin/fcnv_make_samples" "$scratch" --scale 8 --multipage
# The sh blocks between the usage heading and the next heading of its level.
awk '/^## Using fcnv/ { inside = 1; next }
     inside && /^## / { inside = 0 }
     inside && /^```sh/ { block = 1; next }
     inside && /^```/ { block = 0; next }
     inside && block { print }' "$source/README.md" > "$scratch/examples.sh"
lines=$(grep -cv '^\s*\(#\|$\)' "$scratch/examples.sh" || true)
[ "$lines" -ge 10 ] || { echo "found only $lines example lines in the README"; exit 1; }
cd "$scratch"
export PATH="$(cd "$build/bin" && pwd):$PATH"
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  echo "\$ $line"
  if ! bash -c "$line"; then
    echo "README example failed: $line"
    exit 1
  fi
done < examples.sh
