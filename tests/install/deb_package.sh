#!/bin/sh
# cpack -G DEB builds the package specrange in section science whose Depends names libtinfo;
# unpacked into a scratch root with dpkg -x, its binary reports an example exactly as expected.
# Usage: deb_package.sh CPACK BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/common.sh"
[ $# -eq 3 ] || fail "usage: $0 CPACK BUILD_DIR SOURCE_DIR"
cpack=$1 build=$2 source=$3
requireTool dpkg-deb dpkg
requireTool dpkg dpkg
makeScratch

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { cat "$scratch/cpack.log" >&2; fail "cpack made no single .deb"; }
deb=$1

dpkg-deb -I "$deb" >"$scratch/info.txt" || fail "dpkg-deb -I cannot read $deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = specrange ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
field Depends | grep -Eq '(^|[ ,])libtinfo[0-9]' ||
  { cat "$scratch/info.txt" >&2; fail "Depends does not name libtinfo: '$(field Depends)'"; }

contents=$(dpkg-deb -c "$deb")
echo "$contents" | grep -q ' \./usr/bin/specrange$' || fail "the package lacks ./usr/bin/specrange"
echo "$contents" | grep -q ' \./usr/share/man/man1/specrange\.1\.gz$' ||
  fail "the package lacks ./usr/share/man/man1/specrange.1.gz"

dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
runExample "$scratch/root/usr/bin/specrange" "$source" two_spectra
runExample "$scratch/root/usr/bin/specrange" "$source" nir_descending
echo "deb: $(basename "$deb"), Depends: $(field Depends); example reports match"
