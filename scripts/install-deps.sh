#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need; does nothing when
# they are all present. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git clang
  libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  help2man    # fcnv's manual page
  libqpdf-dev libjbig2dec0-dev libopenjp2-7-dev  # PDF input of the toolkit
  poppler-utils qpdf libtiff-tools mupdf-tools libgxps-utils
  imagemagick libjpeg-turbo-progs netpbm
  img2pdf graphicsmagick ghostscript ocrmypdf tesseract-ocr tesseract-ocr-eng  # tool-made PDF test set
  doxygen  # the host's reference, generated when present
  libclang-rt-dev libomp-dev  # sanitizer and fuzzer runtimes of clang, LLVM OpenMP for TSan
  # The 32-bit Windows build: cross compilers, nasm for libjpeg-turbo's SIMD code, Debian's
  # source tools for the cross-built libraries, lld for the test host built with the
  # Microsoft ABI, llvm (llvm-dlltool) for the package's import library, unzip for its test,
  # and Wine (32-bit, from the i386 architecture) to run the tests.
  g++-mingw-w64-i686-posix nasm dpkg-dev lld llvm unzip wine wine32:i386
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
