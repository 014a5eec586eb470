# Shared by the install and end-to-end scripts: failing with a message, a command's streams
# and status against the expected ones, temporary directories, tool checks, the
# files an installation holds, building the package, and comparing the report of an installed
# binary with the expected one.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A scratch directory removed when the script ends, whatever the way it ends.
makeScratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/specrange-install.XXXXXX") || fail "cannot create a scratch directory"
  trap 'rm -rf "$scratch"' EXIT
}

# requireTool NAME PACKAGE: the tests need these tools and say where they come from.
requireTool() {
  command -v "$1" >/dev/null 2>&1 || fail "$1 is not installed; install it with: apt-get install $2"
}

# installedFiles PROGRAMS PAGES: the files, relative to the prefix and sorted, that installing
# the programs and manual pages (space-separated names such as "specrange" and "specrange.1")
# puts there, with the package's documentation.
installedFiles() {
  {
    for program in $1; do echo "bin/$program"; done
    for page in $2; do echo "share/man/man${page##*.}/$page.gz"; done
    for doc in README.md changelog.gz copyright; do echo "share/doc/specrange/$doc"; done
    echo "libexec/specrange/spectra-fit-solver.so"
    # The Python package, where the build has it, in the folder $3 names.
    for file in ${SPECRANGE_PYTHON_FILES:-}; do echo "$3/$file"; done
  } | LC_ALL=C sort
}

# checkDocFolder DIR SOURCE_DIR: DIR (share/doc/specrange) holds the README as it stands in the
# source, a changelog that dpkg can read, and a copyright file in Debian's format whose holders
# and Expat notice are those of LICENSE, word for word. The changelog is left decompressed in
# $scratch/changelog.
checkDocFolder() {
  cmp -s "$1/README.md" "$2/README.md" || fail "$1/README.md is not the project's README.md"
  gzip -dc "$1/changelog.gz" >"$scratch/changelog" || fail "$1/changelog.gz is not gzip data"
  dpkg-parsechangelog -l "$scratch/changelog" -S Version >/dev/null ||
    fail "dpkg-parsechangelog cannot read $1/changelog.gz"
  copyright=$1/copyright
  format='Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
  [ "$(head -n 1 "$copyright")" = "$format" ] || fail "$copyright does not state Debian's format"
  grep -qx 'License: Expat' "$copyright" || fail "$copyright names no Expat license"
  holders=$(sed -n 's/^Copyright (c) //p' "$2/LICENSE")
  grep -qxF "Copyright: $holders" "$copyright" || fail "$copyright does not name '$holders'"
  # The notice is every line after "License: Expat", one space in, with " ." for an empty line;
  # a line that is really empty would end the field there.
  awk 'found && $0 == " ." { print ""; next }
       found && /^ / { print substr($0, 2); next }
       found { printf "line %d is not part of the License field\n", NR > "/dev/stderr"; exit 1 }
       $0 == "License: Expat" { found = 1 }' "$copyright" >"$scratch/notice" ||
    fail "$copyright: the License field is not in Debian's format"
  sed '1,/^Copyright (c) /d' "$2/LICENSE" | sed '1{/^$/d}' >"$scratch/license-notice"
  if ! cmp -s "$scratch/license-notice" "$scratch/notice"; then
    diff -u "$scratch/license-notice" "$scratch/notice" >&2
    fail "the license notice in $copyright differs from LICENSE"
  fi
}

# buildPackage CPACK BUILD_DIR: makes the Debian package of the build tree in the scratch
# directory and sets deb to its path.
buildPackage() {
  "$1" -G DEB --config "$2/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
  set -- "$scratch"/out/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || { cat "$scratch/cpack.log" >&2; fail "cpack made no single .deb"; }
  deb=$1
}

# runExample BINARY SOURCE_DIR NAME: runs BINARY on examples/NAME.txt from the project root,
# as a user would with the relative name, and compares every output byte and the exit status.
runExample() {
  exampleOutput=$(mktemp "${TMPDIR:-/tmp}/specrange-example.XXXXXX") || fail "cannot create a file"
  (cd "$2" && "$1" "examples/$3.txt" </dev/null >"$exampleOutput")
  exampleStatus=$?
  if [ "$exampleStatus" -ne 0 ]; then
    rm -f "$exampleOutput"
    fail "$1 examples/$3.txt exited with status $exampleStatus"
  fi
  if ! cmp -s "$exampleOutput" "$2/examples/$3.expected"; then
    diff -u "$2/examples/$3.expected" "$exampleOutput" >&2
    rm -f "$exampleOutput"
    fail "$1 examples/$3.txt: output differs from examples/$3.expected"
  fi
  rm -f "$exampleOutput"
}

# runSpectraExample BINARY SOURCE_DIR: BINARY, an installed spectra, exports
# examples/two_spectra.txt from the project root as the table of its values.
runSpectraExample() {
  exampleOutput=$(mktemp "${TMPDIR:-/tmp}/specrange-example.XXXXXX") || fail "cannot create a file"
  (cd "$2" && "$1" export examples/two_spectra.txt </dev/null >"$exampleOutput")
  exampleStatus=$?
  if [ "$exampleStatus" -ne 0 ]; then
    rm -f "$exampleOutput"
    fail "$1 export examples/two_spectra.txt exited with status $exampleStatus"
  fi
  if ! printf '%s\n' 'wavelength,Sample A,Sample B' '4000,0.1,0.15' '4002.5,0.2,0.25' \
      '4005,0.3,0.35' '4007.5,0.4,0.45' '4010,0.5,0.55' | cmp -s - "$exampleOutput"; then
    cat "$exampleOutput" >&2
    rm -f "$exampleOutput"
    fail "$1 export examples/two_spectra.txt: the table above is not the file's values"
  fi
  rm -f "$exampleOutput"
}

# expect STATUS EXPECTED_STDOUT EXPECTED_STDERR COMMAND...: the command's two streams, byte for
# byte, and its status. Each expected text is a whole number of lines without its last line end
# ('' for nothing at all), so that a missing or doubled line end fails too.
expect() {
  wantStatus=$1
  wantText out "$2"
  wantText err "$3"
  shift 3
  "$@" >out 2>err
  status=$?
  [ "$status" -eq "$wantStatus" ] || fail "$*: status $status, not $wantStatus; stderr: $(cat err)"
  cmp -s out want-out || fail "$*: standard output was:
$(od -c out | head -20)
not:
$(od -c want-out | head -20)"
  cmp -s err want-err || fail "$*: standard error was:
$(od -c err | head -20)
not:
$(od -c want-err | head -20)"
}
wantText() {
  if [ -z "$2" ]; then : >"want-$1"; else printf '%s\n' "$2" >"want-$1"; fi
}
