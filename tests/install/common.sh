# Shared by the install tests: failing with a message, temporary directories, tool checks, and
# comparing the report of an installed binary with the expected one.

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
  command -v "$1" >/dev/null 2>&1 ||
    fail "$1 is not installed; install it with: apt-get install groff-base man-db dpkg (it is in $2)"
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
