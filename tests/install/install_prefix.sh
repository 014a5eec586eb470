#!/bin/sh
# cmake --install into a temporary prefix puts the binary in bin/ and the manual page in
# share/man/man1/, and the installed binary reports an example exactly as expected.
# Usage: install_prefix.sh CMAKE BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/common.sh"
[ $# -eq 3 ] || fail "usage: $0 CMAKE BUILD_DIR SOURCE_DIR"
cmake=$1 build=$2 source=$3
makeScratch
prefix="$scratch/prefix"

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

[ -x "$prefix/bin/specrange" ] || fail "no executable bin/specrange under the prefix"
page="$prefix/share/man/man1/specrange.1.gz"
[ -f "$page" ] || fail "no share/man/man1/specrange.1.gz under the prefix"
gzip -dc "$page" | cmp -s - "$source/docs/specrange.1" ||
  fail "the installed manual page is not docs/specrange.1"

# Nothing but the binary and its manual page: no test binary, library or header is installed.
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./bin/specrange ./share/man/man1/specrange.1.gz " ] ||
  fail "installed files are: $installed"

runExample "$prefix/bin/specrange" "$source" two_spectra
runExample "$prefix/bin/specrange" "$source" quoted_crlf
echo "cmake --install: bin/specrange and share/man/man1/specrange.1.gz, example reports match"
