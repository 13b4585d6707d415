#!/usr/bin/env bash
# Cross-builds the libraries of the 32-bit Windows build from Debian's source packages, static,
# into PREFIX (default build-windows/deps/prefix). Each library's source is the newest version
# the archive serves now, up to the version of the machine's own binary package; when the
# archive cannot serve a version's source (a security update whose files are gone), the next
# older one is used. PREFIX/versions.txt lists what was built, one line per library, and says
# of every version that is older than the native build's binary package that it is; the
# script reports those lines on every run. The licence of each library goes to
# PREFIX/share/licenses/SOURCE/copyright.
# The prefix is rebuilt when this script, the cross compiler, nasm or a source version that
# the archive now serves changes, so a fix whose source appears later is built then.
# With --check, nothing is built: the versions the archive would give are printed, then
# "current KEY" (exit status 0) when the prefix holds them or "stale KEY" (3) when a run would
# rebuild it.
set -euo pipefail

check_only=false
if [ "${1:-}" = "--check" ]; then
  check_only=true
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$root/build-windows/deps/prefix}
work=$(dirname "$prefix")
jobs=${JOBS:-$(nproc)}
host=i686-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix

# Source package, binary package whose version bounds it (the one the native build uses).
libraries=(
  "zlib zlib1g-dev"
  "libjpeg-turbo libjpeg62-turbo-dev"
  "libpng1.6 libpng-dev"
  "tiff libtiff-dev"
  "giflib libgif-dev"
  "minizip libminizip-dev"
  "qpdf libqpdf-dev"
  "jbig2dec libjbig2dec0-dev"
  "openjpeg2 libopenjp2-7-dev"
  "benchmark libbenchmark-dev"
)

# Worktrees may share one prefix: one run at a time decides about it and builds it.
mkdir -p "$work"
exec 8>"$work/.lock"
flock 8

# A private apt configuration that adds the source lines of the machine's own archives.
apt_dir=$work/apt
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root)
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/parts/sources.list"
fi

candidate() { apt-cache policy "$1" | sed -n 's/^ *Candidate: //p'; }
installed() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }
# The version of SOURCE in PREFIX/versions.txt, empty when it was never built.
built() { [ -f "$prefix/versions.txt" ] && sed -n "s/^$1 \([^ ]*\).*/\1/p" "$prefix/versions.txt" || true; }

versions=$prefix/versions.txt
# A library older than the native build's binary package is said on every run.
report_older() {
  [ -f "$versions" ] || return 0
  sed -n 's/^\([^ ]*\) \([^ ]*\) (older than \(.*\))$/windows-deps: warning: \1 \2 is older than \3/p' "$versions" >&2
}

# The archive's source lists, as they are now. Without them (no network) a built prefix is
# kept as it is.
if ! apt-get "${apt_opts[@]}" update -qq >"$work/apt-update.log" 2>&1; then
  if [ -f "$prefix/.key" ]; then
    echo "windows-deps: the archive's source lists could not be refreshed (see $work/apt-update.log); keeping $prefix" >&2
    report_older
    exit 0
  fi
  cat "$work/apt-update.log" >&2
  exit 1
fi

# The source version of SOURCE a build takes now: the newest the archive lists up to the
# binary package's version whose files it serves (the one already built counts as served).
# A prefix never built is built anyway, and its build finds what is served: no probing then.
probe=true
if ! $check_only && [ ! -f "$prefix/.key" ]; then probe=false; fi
resolve() {
  local source=$1 binary=$2 ceiling done_version version plain
  ceiling=$(candidate "$binary")
  ceiling=${ceiling#*:}
  done_version=$(built "$source")
  mkdir -p "$work/probe"
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$source" | sed -n 's/^Version: //p' | sort -Vru); do
    plain=${version#*:}
    if dpkg --compare-versions "$plain" gt "$ceiling"; then continue; fi
    if [ "$plain" = "$done_version" ] || ! $probe ||
      (cd "$work/probe" && apt-get "${apt_opts[@]}" source --download-only -qq "$source=$version" >/dev/null 2>&1); then
      rm -rf "$work/probe"
      echo "$version"
      return 0
    fi
  done
  rm -rf "$work/probe"
  echo "windows-deps: no source of $source can be fetched" >&2
  return 1
}

# Everything the build depends on goes into the cache key: the fixed inputs, then each
# library's source version (the one to build, or after a build the one that was built).
fixed_key_input=$(sha256sum "$0" | cut -d' ' -f1; $cxx --version | head -1; nasm -v; dpkg-query -W googletest libcli11-dev)
key_of() {  # lines "SOURCE VERSION"
  printf '%s\n%s' "$fixed_key_input" "$1" | sha256sum | cut -d' ' -f1
}
declare -A wanted
planned=""
for entry in "${libraries[@]}"; do
  set -- $entry
  wanted[$1]=$(resolve "$1" "$2")
  planned+="$1 ${wanted[$1]#*:}"$'\n'
done
key=$(key_of "$planned")

current=false
if [ -f "$prefix/.key" ] && [ "$(cat "$prefix/.key")" = "$key" ]; then current=true; fi
if $check_only; then
  printf '%s' "$planned"
  if $current; then
    echo "current $key"
    report_older
    exit 0
  fi
  echo "stale $key"
  exit 3
fi
if $current; then
  report_older
  exit 0
fi

echo "windows-deps: building the libraries into $prefix"
started=$SECONDS
# pkg-config, wherever a library's build asks it, sees the prefix's libraries only.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
rm -rf "$prefix" "$work/src"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/share/licenses" "$work/src"
: >"$versions"

# Unpacks the planned source of SOURCE (or, when its files have gone since, the newest older
# one the archive serves), records it in versions.txt and keeps its licence.
fetch() {
  local source=$1 binary=$2 version plain native dir
  native=$(installed "$binary")
  cd "$work/src"
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$source" | sed -n 's/^Version: //p' | sort -Vru); do
    if dpkg --compare-versions "$version" gt "${wanted[$source]}"; then continue; fi
    if apt-get "${apt_opts[@]}" source -qq "$source=$version" >/dev/null 2>&1; then
      plain=${version#*:}
      if [ -n "$native" ] && dpkg --compare-versions "$version" lt "$native"; then
        echo "$source $plain (older than the native build's $binary ${native#*:}: the archive serves no newer source)" >>"$versions"
      else
        echo "$source $plain" >>"$versions"
      fi
      dir=$(find . -maxdepth 1 -type d -name "$source-*" | head -1)
      mkdir -p "$prefix/share/licenses/$source"
      cp "$dir/debian/copyright" "$prefix/share/licenses/$source/copyright"
      echo "$work/src/${dir#./}"
      return 0
    fi
  done
  echo "windows-deps: no source of $source can be fetched" >&2
  return 1
}

cmake_cross=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86 -DCMAKE_C_COMPILER=$cc
  -DCMAKE_CXX_COMPILER=$cxx -DCMAKE_RC_COMPILER=$host-windres -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=$prefix -DCMAKE_FIND_ROOT_PATH=$prefix
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -DBUILD_SHARED_LIBS=OFF)

build_cmake() {  # source folder, then options
  local src=$1
  shift
  cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" "${cmake_cross[@]}" "$@" >"$src/_build.log" 2>&1 ||
    { tail -30 "$src/_build.log"; return 1; }
}

# zlib: the static library only (the dfsg tarball lacks the shared one's resource file).
src=$(fetch zlib zlib1g-dev)
build_cmake "$src"
cmake --build "$src/_build" -j "$jobs" --target zlibstatic >/dev/null
cp "$src/_build/libzlibstatic.a" "$prefix/lib/libz.a"
cp "$src/zlib.h" "$src/_build/zconf.h" "$prefix/include/"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: $(sed -n 's/^zlib \([0-9.]*[0-9]\).*/\1/p' "$versions")
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lz
EOF

# libjpeg-turbo with its SIMD code.
src=$(fetch libjpeg-turbo libjpeg62-turbo-dev)
build_cmake "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF \
  -DCMAKE_ASM_NASM_COMPILER=nasm
cmake --build "$src/_build" -j "$jobs" --target install >/dev/null

# libpng.
src=$(fetch libpng1.6 libpng-dev)
build_cmake "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_ROOT=$prefix -DZLIB_LIBRARY=$prefix/lib/libz.a -DZLIB_INCLUDE_DIR=$prefix/include
cmake --build "$src/_build" -j "$jobs" --target install >/dev/null

# libtiff with zlib, JPEG and the CCITT codecs, nothing else.
src=$(fetch tiff libtiff-dev)
build_cmake "$src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Dzlib=ON -Djpeg=ON -Dccitt=ON -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF \
  -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=ON -Dcxx=OFF \
  -DZLIB_LIBRARY=$prefix/lib/libz.a -DZLIB_INCLUDE_DIR=$prefix/include \
  -DJPEG_LIBRARY=$prefix/lib/libjpeg.a -DJPEG_INCLUDE_DIR=$prefix/include
cmake --build "$src/_build" -j "$jobs" --target install >/dev/null

# giflib and minizip have no CMake build: their library sources are compiled as they are
# (with $cflags added when it is set).
archive() {  # library name, include subfolder, source folder, sources…
  local name=$1 sub=$2 src=$3
  shift 3
  local objs=()
  for c in "$@"; do
    $cc -O2 ${cflags:-} -I"$src" -I"$prefix/include" -c "$src/$c" -o "$src/${c%.c}.o"
    objs+=("$src/${c%.c}.o")
  done
  $host-ar rcs "$prefix/lib/lib$name.a" "${objs[@]}"
}
src=$(fetch giflib libgif-dev)
archive gif "" "$src" dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c \
  openbsd-reallocarray.c quantize.c
cp "$src/gif_lib.h" "$prefix/include/"

src=$(fetch minizip libminizip-dev)
archive minizip minizip "$src" zip.c unzip.c ioapi.c iowin32.c mztools.c
mkdir -p "$prefix/include/minizip"
cp "$src"/{zip.h,unzip.h,ioapi.h,iowin32.h,mztools.h,crypt.h} "$prefix/include/minizip/"
cat >"$prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=$prefix
Name: minizip
Description: zip and unzip with zlib
Version: $(sed -n 's/^minizip \([^ ]*\).*/\1/p' "$versions")
Cflags: -I\${prefix}/include/minizip
Libs: -L\${prefix}/lib -lminizip -lz
EOF

# The PDF format's libraries. qpdf with its native crypto (no crypto library to build; the
# toolkit only opens documents, with an empty user password at most) on the prefix's zlib and
# libjpeg, which pkg-config finds there; only the library is built, not its programs.
src=$(fetch qpdf libqpdf-dev)
# Its configure checks link "Advapi32", the spelling of a case-blind file system; MinGW's
# import library is libadvapi32.a.
sed -i 's/REQUIRED_LIBRARIES Advapi32)/REQUIRED_LIBRARIES advapi32)/' "$src/CMakeLists.txt"
build_cmake "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DUSE_IMPLICIT_CRYPTO=OFF \
  -DREQUIRE_CRYPTO_NATIVE=ON -DBUILD_DOC=OFF -DINSTALL_EXAMPLES=OFF -DINSTALL_CMAKE_PACKAGE=OFF
cmake --build "$src/_build" -j "$jobs" --target libqpdf >/dev/null
cmake --install "$src/_build" --component dev >/dev/null

# jbig2dec's build is autotools; its library sources are compiled as they are. jbig2.h
# defines the keyword inline away unless it is a macro, which would turn the inline functions
# of MinGW's C headers into definitions in every object.
src=$(fetch jbig2dec libjbig2dec0-dev)
cflags=-Dinline=inline archive jbig2dec "" "$src" jbig2.c jbig2_arith.c jbig2_arith_int.c jbig2_arith_iaid.c \
  jbig2_huffman.c jbig2_hufftab.c jbig2_segment.c jbig2_page.c jbig2_symbol_dict.c jbig2_text.c \
  jbig2_generic.c jbig2_refinement.c jbig2_mmr.c jbig2_halftone.c jbig2_image.c jbig2_image_pbm.c
cp "$src/jbig2.h" "$prefix/include/"
cat >"$prefix/lib/pkgconfig/jbig2dec.pc" <<EOF
prefix=$prefix
Name: jbig2dec
Description: JBIG2 decoder library
Version: $(sed -n 's/^jbig2dec \([0-9.]*\).*/\1/p' "$versions")
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -ljbig2dec
EOF

# OpenJPEG's library. Its header declares the functions as DLL imports unless OPJ_STATIC says
# the library is static, so the .pc file says so.
src=$(fetch openjpeg2 libopenjp2-7-dev)
build_cmake "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF \
  -DBUILD_TESTING=OFF -DBUILD_DOC=OFF
cmake --build "$src/_build" -j "$jobs" --target install >/dev/null
sed -i 's|^Cflags: .*|& -DOPJ_STATIC|' "$prefix/lib/pkgconfig/libopenjp2.pc"

# GoogleTest from the sources Debian installs with it; Google Benchmark from its package.
src=$work/src/googletest
cp -r /usr/src/googletest "$src"
echo "googletest $(dpkg-query -W -f='${Version}' googletest) (/usr/src/googletest)" >>"$versions"
build_cmake "$src"
cmake --build "$src/_build" -j "$jobs" --target install >/dev/null

src=$(fetch benchmark libbenchmark-dev)
build_cmake "$src" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
  -DBENCHMARK_ENABLE_WERROR=OFF -DGIT_VERSION="$(sed -n 's/^benchmark \([0-9.]*\).*/\1/p' "$versions")"
cmake --build "$src/_build" -j "$jobs" --target install >/dev/null

# CLI11 is header-only: the headers of Debian's package.
cp -r /usr/include/CLI "$prefix/include/"
mkdir -p "$prefix/lib/cmake/CLI11"
cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<EOF
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
EOF
echo "cli11 $(dpkg-query -W -f='${Version}' libcli11-dev) (headers of libcli11-dev)" >>"$versions"

# The key of what was built, so that a source taken older than planned is not taken for the
# planned one, and is retried only when the archive's answer changes.
made=""
for entry in "${libraries[@]}"; do
  set -- $entry
  made+="$1 $(built "$1")"$'\n'
done
key_of "$made" >"$prefix/.key"
cat "$versions"
report_older
echo "windows-deps: built in $((SECONDS - started)) s"
