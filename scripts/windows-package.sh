#!/usr/bin/env bash
# Packs the Windows build's ship set into a zip (the target windows_package of the Windows
# build; cmake/WindowsPackage.cmake writes the configuration it reads): the images stripped,
# their debug information into a second zip beside it, ZqPmFcnv.lib for Microsoft's linker
# made from a .def, the headers, the CMake package and THIRD-PARTY-NOTICES.
set -euo pipefail
source "$1"

rm -rf "$work"
top=$work/$name
debug=$work/debug/$name
mkdir -p "$top/bin" "$top/include" "$top/lib/cmake/ZqPmFcnv" "$debug/bin"

# Each image without its debug information, which goes into IMAGE.debug, named by the
# image's .gnu_debuglink so that a debugger finds it beside the image.
for image in "${images[@]}"; do
  file=$(basename "$image")
  "$objcopy" --only-keep-debug "$image" "$debug/bin/$file.debug"
  (cd "$debug/bin" && "$objcopy" --strip-debug --strip-unneeded --add-gnu-debuglink="$file.debug" "$image" "$top/bin/$file")
done

cp "${headers[@]}" "$top/include/"
cp "${cmake_files[@]}" "$top/lib/cmake/ZqPmFcnv/"

# The import library of the one export, in the short import form that Microsoft's linker
# (and lld-link) take with /SAFESEH; CreateImgFcnvClass is cdecl, so its symbol is
# _CreateImgFcnvClass and the name it imports is undecorated.
cat >"$top/lib/ZqPmFcnv.def" <<DEF
LIBRARY ZqPmFcnv.dll
EXPORTS
    CreateImgFcnvClass
DEF
"$dlltool" -m i386 -d "$top/lib/ZqPmFcnv.def" -l "$top/lib/ZqPmFcnv.lib"

# Every bundled library's licence, with the version that was built.
notices=$top/THIRD-PARTY-NOTICES
{
  echo "ZqPmFcnv $version for 32-bit Windows contains the following libraries. Each one's"
  echo "copyright and licence text follows, as its Debian package states them."
  echo
  for entry in "${bundled_sources[@]}"; do
    source=${entry%%|*}
    built=$(sed -n "s/^$source \([^ ]*\).*/\1/p" "$deps_prefix/versions.txt")
    echo "- $source $built (Debian source package): in ${entry#*|}"
  done
  for entry in "${toolchain_packages[@]}"; do
    echo "- ${entry%%|*} $(dpkg-query -W -f='${Version}' "${entry%%|*}"): ${entry#*|}"
  done
  for entry in "${bundled_sources[@]}"; do
    source=${entry%%|*}
    copyright=$deps_prefix/share/licenses/$source/copyright
    [ -s "$copyright" ] || { echo "windows-package: no licence of $source in the prefix ($copyright)" >&2; exit 1; }
    printf '\n%s\n%s\n\n' "================================================================================" "$source"
    cat "$copyright"
  done
  for entry in "${toolchain_packages[@]}"; do
    printf '\n%s\n%s\n\n' "================================================================================" "${entry%%|*}"
    cat "/usr/share/doc/${entry%%|*}/copyright"
  done
} >"$notices"

# Stable archives: every entry with one fixed time.
rm -f "$zip" "$debug_zip"
(cd "$work" && cmake -E tar cf "$zip" --format=zip --mtime="2026-01-01 00:00:00 UTC" "$name")
(cd "$work/debug" && cmake -E tar cf "$debug_zip" --format=zip --mtime="2026-01-01 00:00:00 UTC" "$name")
