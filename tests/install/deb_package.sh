#!/bin/sh
# cpack -G DEB builds the package specrange in section science whose Depends names libtinfo,
# libcairo2 and the font of the charts, and which holds the programs, their manual pages and
# the documentation under /usr, and nothing else; its changelog's latest entry is the package's
# version. Unpacked into a scratch root with dpkg -x, its specrange reports examples exactly as
# expected and its spectra exports one.
# Usage: deb_package.sh CPACK BUILD_DIR SOURCE_DIR "PROGRAM..." "PAGE..."
. "$(dirname "$0")/common.sh"
[ $# -eq 5 ] || fail "usage: $0 CPACK BUILD_DIR SOURCE_DIR \"PROGRAM...\" \"PAGE...\""
cpack=$1 build=$2 source=$3 programs=$4 pages=$5
requireTool dpkg-deb dpkg
requireTool dpkg dpkg
requireTool dpkg-parsechangelog dpkg-dev
makeScratch
buildPackage "$cpack" "$build"

dpkg-deb -I "$deb" >"$scratch/info.txt" || fail "dpkg-deb -I cannot read $deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = specrange ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
# The terminal's library, the charts' library, the font the charts are drawn in, and the
# libraries of CGATS and of netCDF (the latter loaded only when used, so named by hand).
for needed in 'libtinfo[0-9]' 'libcairo2' 'fonts-dejavu-core' 'liblcms2-2' 'libnetcdf[0-9]+' \
  'libhdf5-[0-9-]+'; do
  field Depends | grep -Eq "(^|[ ,])$needed([ ,(]|\$)" ||
    { cat "$scratch/info.txt" >&2; fail "Depends does not name $needed: '$(field Depends)'"; }
done

installedFiles "$programs" "$pages" lib/python3/dist-packages | sed 's|^|usr/|' >"$scratch/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./||; /[^/]$/p' | LC_ALL=C sort \
  >"$scratch/packaged"
if ! cmp -s "$scratch/expected" "$scratch/packaged"; then
  diff -u "$scratch/expected" "$scratch/packaged" >&2
  fail "the package does not hold exactly the expected files"
fi

dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
for page in $pages; do
  gzip -dc "$scratch/root/usr/share/man/man${page##*.}/$page.gz" | cmp -s - "$source/docs/$page" ||
    fail "the packaged manual page $page is not docs/$page"
done
docs="$scratch/root/usr/share/doc/specrange"
checkDocFolder "$docs" "$source"
changed=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$changed" = "$(field Version)" ] ||
  fail "the changelog's latest entry is $changed, the package is $(field Version)"

runExample "$scratch/root/usr/bin/specrange" "$source" two_spectra
runExample "$scratch/root/usr/bin/specrange" "$source" nir_descending
runSpectraExample "$scratch/root/usr/bin/spectra" "$source"
echo "deb: $(basename "$deb"), Depends: $(field Depends); files, documentation, example" \
  "reports and export as expected"
