#!/usr/bin/env bash
# The Windows package as an integrator receives it (make windows-package writes it):
# - the zip holds the ship set alone (unzip -l), and the debug zip a .debug file per image;
# - every image is relocatable and NX-compatible, ours also NO_SEH (objdump -p), stripped, with
#   a debug link to its file, a version resource of the project's version (objdump -p, strings),
#   and imports nothing but the system's DLLs and the package's own;
# - THIRD-PARTY-NOTICES has every bundled library's licence, and the AGPL decoder is neither
#   there nor in the file module unless the build asked for it;
# - the CMake package gives a target with the import library, the headers and the DLLs, and
#   cmake --install of the build installs the package's folder;
# - the slot host built from the package's headers and linked against its ZqPmFcnv.lib with
#   /SAFESEH runs in the package's bin folder under Wine and answers as the native host does,
#   and so does the package's fcnv.exe.
set -euo pipefail
zip=$1 debug_zip=$2 name=$3 version=$4 work=$5 windows_bin=$6 native_bin=$7 host_dir=$8
compile=$9 lld_link=${10} dlltool=${11} wine_run=${12} versions=${13} jbig2=${14} build=${15}
objdump=i686-w64-mingw32-objdump

fail() { echo "$*" >&2; exit 1; }
for f in "$zip" "$debug_zip"; do
  [ -f "$f" ] || fail "$f is missing: make windows-package writes it"
  for image in "$windows_bin"/{ZqPmFcnv,Ltkrn15u,Ltfil15u,ZqImgPdf}.dll "$windows_bin/fcnv.exe"; do
    [ "$f" -nt "$image" ] || fail "$f is older than $image: make windows-package writes it anew"
  done
done
rm -rf "$work"
mkdir -p "$work"

ours="ZqPmFcnv.dll Ltkrn15u.dll Ltfil15u.dll ZqImgPdf.dll fcnv.exe"
runtime="libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll libgomp-1.dll"
expected=$(
  for image in $ours $runtime; do echo "$name/bin/$image"; done
  for header in ZqPmFcnv.h ZqPmFcnvDibSize.h ZqPmFcnvVersion.h; do echo "$name/include/$header"; done
  echo "$name/lib/ZqPmFcnv.def"
  echo "$name/lib/ZqPmFcnv.lib"
  echo "$name/lib/cmake/ZqPmFcnv/ZqPmFcnvConfig.cmake"
  echo "$name/lib/cmake/ZqPmFcnv/ZqPmFcnvConfigVersion.cmake"
  echo "$name/THIRD-PARTY-NOTICES"
)
entries() { unzip -l "$1" | awk 'NR > 3 && $4 != "" && $4 !~ /\/$/ { print $4 }' | sort; }
diff <(echo "$expected" | sort) <(entries "$zip") || fail "the zip holds other files than the ship set"
diff <(for image in $ours $runtime; do echo "$name/bin/$image.debug"; done | sort) <(entries "$debug_zip") ||
  fail "the debug zip holds other files than one per image"
(cd "$work" && unzip -q "$zip" && mkdir debug && cd debug && unzip -q "$debug_zip")
package=$work/$name
bin=$package/bin

system_dlls=" KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll SHLWAPI.dll WINSPOOL.DRV msvcrt.dll "
for image in $ours $runtime; do
  headers=$("$objdump" -p "$bin/$image")
  flags=$(echo "$headers" | sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')
  want="DYNAMIC_BASE NX_COMPAT"
  [[ " $ours " == *" $image "* ]] && want+=" NO_SEH"
  for flag in $want; do
    grep -qw "$flag" <<<"$flags" || fail "$image lacks $flag: $flags"
  done
  for import in $(echo "$headers" | sed -n 's/^\s*DLL Name: //p'); do
    [[ "$system_dlls" == *" $import "* || -f "$bin/$import" ]] || fail "$image imports $import, which is not in the package"
  done
  sections=$("$objdump" -h "$bin/$image")
  ! grep -q ' \.debug_' <<<"$sections" || fail "$image is not stripped"
  grep -q ' \.gnu_debuglink' <<<"$sections" || fail "$image has no debug link"
  i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/link" "$bin/$image" "$work/discard"
  [ "$(strings -a -n 4 "$work/link" | head -1)" = "$image.debug" ] || fail "$image's debug link does not name $image.debug"
  grep -q ' \.debug_info' <<<"$("$objdump" -h "$work/debug/$name/bin/$image.debug")" ||
    fail "$image.debug holds no debug information"
done
for image in $ours; do
  grep -q 'Entry: ID: 0x000010' <<<"$("$objdump" -p "$bin/$image")" || fail "$image has no version resource"
  strings=$(strings -el "$bin/$image")
  for pair in "FileVersion $version" "ProductVersion $version" "OriginalFilename $image" "ProductName ZqPmFcnv"; do
    grep -qxF "${pair#* }" <<<"$(grep -A1 -xF "${pair%% *}" <<<"$strings")" || fail "$image's version resource lacks $pair"
  done
done

# Licences: every library the file module and the writer carry, and the runtime's.
notices=$package/THIRD-PARTY-NOTICES
for source in zlib libjpeg-turbo libpng1.6 tiff giflib qpdf openjpeg2; do
  built=$(sed -n "s/^$source \([^ ]*\).*/\1/p" "$versions")
  grep -qF -- "- $source $built (Debian source package): in " "$notices" ||
    fail "THIRD-PARTY-NOTICES does not list $source $built"
  grep -qxF "$source" "$notices" || fail "THIRD-PARTY-NOTICES has no licence of $source"
done
for package_name in gcc-mingw-w64-i686-posix-runtime mingw-w64-i686-dev libcli11-dev; do
  grep -qxF "$package_name" "$notices" || fail "THIRD-PARTY-NOTICES has no licence of $package_name"
done
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$notices" || fail "the GCC runtime's licence exception is missing"
if [ "$jbig2" = 1 ]; then
  grep -qxF jbig2dec "$notices" || fail "jbig2dec is built in but has no licence in THIRD-PARTY-NOTICES"
else
  ! grep -qi jbig2dec "$notices" || fail "THIRD-PARTY-NOTICES lists jbig2dec, which is not built in"
  ! strings -a "$bin/Ltfil15u.dll" | grep -q jbig2dec || fail "Ltfil15u.dll carries jbig2dec"
fi

# The CMake package, read by a project without languages.
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer NONE)
find_package(ZqPmFcnv 1.0 CONFIG REQUIRED)
get_target_property(implib ZqPmFcnv::ZqPmFcnv IMPORTED_IMPLIB)
get_target_property(location ZqPmFcnv::ZqPmFcnv IMPORTED_LOCATION)
get_target_property(includes ZqPmFcnv::ZqPmFcnv INTERFACE_INCLUDE_DIRECTORIES)
file(WRITE ${CMAKE_BINARY_DIR}/found.txt "${ZqPmFcnv_VERSION}\n${implib}\n${location}\n${includes}\n")
foreach(dll ${ZqPmFcnv_RUNTIME_DLLS})
  file(APPEND ${CMAKE_BINARY_DIR}/found.txt "${dll}\n")
endforeach()
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$package" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "find_package did not take the package"; }
{
  echo "$version"
  echo "$package/lib/ZqPmFcnv.lib"
  echo "$package/bin/ZqPmFcnv.dll"
  echo "$package/include"
  for image in $ours $runtime; do [ "$image" = fcnv.exe ] || echo "$bin/$image"; done
} >"$work/found.expected"
diff "$work/found.expected" "$work/consumer/build/found.txt" || fail "the CMake package gives other files"
grep -q ZqPmFcnvDibSize.h <<<"$(ls "$package/include")"

# The build's install is the package's folder.
cmake --install "$build" --prefix "$work/installed" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
for part in bin include lib THIRD-PARTY-NOTICES; do
  diff -r "$package/$part" "$work/installed/$part" >&2 || fail "the install's $part is not the package's"
done

# The host: the package's headers, its import library, SafeSEH on.
objects=()
for source in slot_host.cpp msvc/slot_host_msvc.cpp msvc/factory_imported.cpp; do
  object=$work/$(basename "$source" .cpp).obj
  $compile -I"$package/include" -c "$host_dir/$source" -o "$object"
  objects+=("$object")
done
"$dlltool" -m i386 -k -d "$host_dir/msvc/kernel32.def" -l "$work/kernel32.lib"
"$lld_link" /nologo /entry:HostMain /subsystem:console /nodefaultlib /safeseh "${objects[@]}" \
  "$package/lib/ZqPmFcnv.lib" "$work/kernel32.lib" /out:"$bin/package_host.exe"
"$objdump" -p "$bin/package_host.exe" | grep -A3 'DLL Name: ZqPmFcnv.dll' | grep -qw CreateImgFcnvClass ||
  fail "the host does not import CreateImgFcnvClass from ZqPmFcnv.dll"
bash "$host_dir/compare_hosts.sh" "$native_bin" "$bin" "$work/run" "$wine_run" package_host.exe

# The package's fcnv.exe describes a PDF of the samples as the native one does.
sample=$work/run/samples/scans-xref-streams.pdf
windows_sample=$("$wine_run" winepath -w "$sample" | tr -d '\r')
[ "$("$wine_run" "$bin/fcnv.exe" info "$windows_sample" --page 2 | tr -d '\r')" = "$("$native_bin/fcnv" info "$sample" --page 2)" ] ||
  fail "the package's fcnv.exe describes $sample otherwise than the native fcnv"
