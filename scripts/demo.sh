#!/usr/bin/env bash
# `make demo`: the main job on sample scans (scripts/demo-job.sh), once the build is done.
set -euo pipefail
build=${1:-build}
if [ ! -x "$build/bin/fcnv" ]; then
  echo "demo: $build/bin/fcnv is not built; run make demo (or cmake --build $build) first" >&2
  exit 1
fi
exec bash "$(dirname "$0")/demo-job.sh" "$build"
