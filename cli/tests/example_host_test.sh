#!/usr/bin/env bash
# The example host of examples/host, built against the installed package twice: with
# find_package, and by hand with the flags of pkg-config. Both describe a sample scan as fcnv does.
#   example_host_test.sh SOURCE_DIR BUILD_DIR [COMPILER_FLAGS]
# COMPILER_FLAGS: the sanitizer flags of a sanitizer build, which its hosts need as well.
set -euo pipefail
# shellcheck source=sanitizer_env.sh
source "$(dirname "$0")/sanitizer_env.sh"
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
flags=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
"$build/bin/fcnv_make_samples" "$scratch" --scale 8 --multipage
sample="$scratch/multipage.tif"
read -r _ width height bits _ < <(grep "^multipage.tif " "$scratch/manifest.txt")
expected="$width x $height, $bits bits per pixel, 3 pages"

cmake -S "$source/examples/host" -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$scratch/with-cmake" >/dev/null
got=$(cd / && "$scratch/with-cmake/example_host" "$sample")
[ "$got" = "$expected" ] || { echo "find_package host: '$got'"; exit 1; }

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  # shellcheck disable=SC2046,SC2086
  c++ -std=c++17 $flags -o "$scratch/with-pkg-config" "$source/examples/host/example_host.cpp" \
    $(pkg-config --cflags --libs zqpmfcnv)
  got=$(cd / && "$scratch/with-pkg-config" "$sample")
  [ "$got" = "$expected" ] || { echo "pkg-config host: '$got'"; exit 1; }
else
  echo "pkg-config is not installed; only the find_package host was checked"
fi
echo "example host found the package with find_package and pkg-config"
