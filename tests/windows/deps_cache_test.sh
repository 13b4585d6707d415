#!/usr/bin/env bash
# The Windows libraries' cache follows the archive: scripts/windows-deps.sh --check against a
# stand-in apt (apt-cache, apt-get, dpkg-query answering from files of a scratch folder) and a
# prefix as a build left it while the archive refused zlib's fixed source. The prefix is
# current while that holds, and its older zlib is reported; it is stale once the fixed
# source can be fetched, and once a newer libpng source appears with its binary.
set -euo pipefail
script=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/fake" "$work/deps/prefix"
fake=$work/fake
prefix=$work/deps/prefix

cat >"$work/bin/apt-cache" <<'STANDIN'
#!/usr/bin/env bash
package=${@: -1}
case " $* " in
  *" policy "*) echo "$package:"; awk -v p="$package" '$1 == p { print "  Candidate: " $2 }' "$FAKE/candidates" ;;
  *" showsrc "*) awk -v p="$package" '$1 == p { print "Package: " p; print "Version: " $2; print "" }' "$FAKE/sources" ;;
esac
STANDIN
cat >"$work/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
case " $* " in
  *" update "*) exit 0 ;;
  *" source "*) ! grep -qxF -- "${@: -1}" "$FAKE/refused" ;;
  *) exit 1 ;;
esac
STANDIN
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
if [[ " $* " == *" -f"* ]]; then
  awk -v p="${@: -1}" '$1 == p { printf "%s", $2 }' "$FAKE/installed"
else
  for p in "$@"; do [ "$p" = -W ] || awk -v p="$p" '$1 == p { print $1 "\t" $2 }' "$FAKE/installed"; done
fi
STANDIN
chmod +x "$work/bin/"*
export FAKE=$fake PATH=$work/bin:$PATH

# The archive: each library's binary package and its source at one version, zlib's fixed
# source listed but refused.
while read -r source binary version; do
  echo "$binary $version" >>"$fake/candidates"
  echo "$source $version" >>"$fake/sources"
done <<'LIBRARIES'
zlib zlib1g-dev 1:1.2.13.dfsg-1+deb12u1
libjpeg-turbo libjpeg62-turbo-dev 1:2.1.5-2
libpng1.6 libpng-dev 1.6.39-2+deb12u6
tiff libtiff-dev 4.5.0-6+deb12u5
giflib libgif-dev 5.2.1-2.5+deb12u1
minizip libminizip-dev 1.1-8+deb12u1
qpdf libqpdf-dev 11.3.0-1+deb12u1
jbig2dec libjbig2dec0-dev 0.19-3+deb12u1
openjpeg2 libopenjp2-7-dev 2.5.0-2+deb12u3
benchmark libbenchmark-dev 1.7.1-1
LIBRARIES
echo "zlib 1:1.2.13.dfsg-1" >>"$fake/sources"
echo "zlib=1:1.2.13.dfsg-1+deb12u1" >"$fake/refused"
cp "$fake/candidates" "$fake/installed"
printf 'googletest 1.12.1-0.2\nlibcli11-dev 2.1.2+ds-1\n' >>"$fake/installed"

# The prefix as that build wrote it.
cat >"$prefix/versions.txt" <<'BUILT'
zlib 1.2.13.dfsg-1 (older than the native build's zlib1g-dev 1.2.13.dfsg-1+deb12u1: the archive serves no newer source)
libjpeg-turbo 2.1.5-2
libpng1.6 1.6.39-2+deb12u6
tiff 4.5.0-6+deb12u5
giflib 5.2.1-2.5+deb12u1
minizip 1.1-8+deb12u1
qpdf 11.3.0-1+deb12u1
jbig2dec 0.19-3+deb12u1
openjpeg2 2.5.0-2+deb12u3
googletest 1.12.1-0.2 (/usr/src/googletest)
benchmark 1.7.1-1
cli11 2.1.2+ds-1 (headers of libcli11-dev)
BUILT

check() {  # expected exit status, then what the output must hold
  local want=$1 status=0
  shift
  bash "$script" --check "$prefix" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne "$want" ]; then
    echo "--check exited with $status, not $want:" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
  fi
  for line in "$@"; do
    grep -qxF -- "$line" "$work/out" "$work/err" || { echo "missing: $line" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
  done
}

# Never built: stale, planned with the older zlib; its key is what that build stored.
check 3 "zlib 1.2.13.dfsg-1" "libpng1.6 1.6.39-2+deb12u6"
sed -n 's/^stale //p' "$work/out" >"$prefix/.key"
[ -s "$prefix/.key" ]

# While the archive still refuses the fixed source the prefix stays, and says it is older.
check 0 "zlib 1.2.13.dfsg-1" "windows-deps: warning: zlib 1.2.13.dfsg-1 is older than the native build's zlib1g-dev 1.2.13.dfsg-1+deb12u1: the archive serves no newer source"

# The fixed source comes: a rebuild is due, with it.
: >"$fake/refused"
check 3 "zlib 1.2.13.dfsg-1+deb12u1"

# A newer libpng appears later (source and binary) while zlib's fix is refused again.
echo "zlib=1:1.2.13.dfsg-1+deb12u1" >"$fake/refused"
check 0 "libpng1.6 1.6.39-2+deb12u6"
echo "libpng1.6 1.6.39-2+deb12u7" >>"$fake/sources"
sed -i 's/^libpng-dev .*/libpng-dev 1.6.39-2+deb12u7/' "$fake/candidates"
check 3 "libpng1.6 1.6.39-2+deb12u7" "zlib 1.2.13.dfsg-1"
