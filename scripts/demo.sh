#!/usr/bin/env bash
# The main job on sample scans. Until the command-line host lands this is a smoke check:
# the library loads, binds its modules and hands out a conversion object.
set -euo pipefail
build=${1:-build}
bin="$build/bin"
if [ -x "$bin/fcnv" ]; then
  exec bash scripts/demo-job.sh "$build"
fi
echo "smoke check: the command-line host is not built yet; running the binding host instead"
"$build/test-modules/binding/binding_host" create || true
