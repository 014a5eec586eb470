#!/bin/sh
# cmake --install into a temporary prefix puts the programs in bin/, their manual pages in
# share/man/man<N>/ and the documentation in share/doc/specrange/, and nothing else; the
# installed specrange reports examples exactly as expected and the installed spectra exports one.
# Usage: install_prefix.sh CMAKE BUILD_DIR SOURCE_DIR "PROGRAM..." "PAGE..."
. "$(dirname "$0")/common.sh"
[ $# -eq 5 ] || fail "usage: $0 CMAKE BUILD_DIR SOURCE_DIR \"PROGRAM...\" \"PAGE...\""
cmake=$1 build=$2 source=$3 programs=$4 pages=$5
requireTool dpkg-parsechangelog dpkg-dev
makeScratch
prefix="$scratch/prefix"

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

# No test binary, library or header is installed.
installedFiles "$programs" "$pages" "${SPECRANGE_PYTHON_LOCAL_DIR:-}" >"$scratch/expected"
(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/installed"
if ! cmp -s "$scratch/expected" "$scratch/installed"; then
  diff -u "$scratch/expected" "$scratch/installed" >&2
  fail "the prefix does not hold exactly the expected files"
fi
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
for page in $pages; do
  gzip -dc "$prefix/share/man/man${page##*.}/$page.gz" | cmp -s - "$source/docs/$page" ||
    fail "the installed manual page $page is not docs/$page"
done
checkDocFolder "$prefix/share/doc/specrange" "$source"

runExample "$prefix/bin/specrange" "$source" two_spectra
runExample "$prefix/bin/specrange" "$source" quoted_crlf
runSpectraExample "$prefix/bin/spectra" "$source"
# The installed Python package reads an example, found where its interpreter looks.
if [ -n "${SPECRANGE_PYTHON_FILES:-}" ]; then
  PYTHONPATH="$prefix/$SPECRANGE_PYTHON_LOCAL_DIR" "$SPECRANGE_PYTHON" -c \
    "import specrange, sys; assert specrange.__file__.startswith(sys.argv[2]); print(specrange.read(sys.argv[1]).titles)" \
    "$source/examples/two_spectra.txt" "$prefix" >"$scratch/python.txt" 2>&1 ||
    { cat "$scratch/python.txt" >&2; fail "the installed Python package does not read an example"; }
fi
echo "cmake --install: $(wc -l <"$scratch/installed") files as expected, example reports and" \
  "export match"
