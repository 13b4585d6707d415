#!/usr/bin/env bash
# One version everywhere: the project's version from CMake is what fcnv --version, the
# installed version header, the pkg-config file and the PDF documents' /Producer give.
#   version_test.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
build=$(cd "$1" && pwd)
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

got=$("$build/bin/fcnv" --version)
[ "$got" = "fcnv $version (ZqPmFcnv $version)" ] || fail "fcnv --version says '$got'"

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
grep -q "^#define ZQPMFCNV_VERSION_STRING \"$version\"$" "$prefix/include/ZqPmFcnvVersion.h" ||
  fail "the installed version header does not give $version"
got=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion zqpmfcnv)
[ "$got" = "$version" ] || fail "pkg-config gives '$got'"

"$build/bin/fcnv_make_samples" "$scratch" --scale 8 >/dev/null
"$build/bin/fcnv" pdf -o "$scratch/scans.pdf" "$scratch/scan-01-colour.jpg" >/dev/null
got=$(pdfinfo "$scratch/scans.pdf" | sed -n 's/^Producer: *//p')
[ "$got" = "ZqPmFcnv $version" ] || fail "the PDF's producer is '$got'"
echo "every place gives version $version"
