#!/bin/sh
# Every examples/NAME.txt, given to the built binary by its relative name from the project root
# with standard input at its end, prints exactly examples/NAME.expected and exits with status 0.
# Usage: examples_test.sh BINARY SOURCE_DIR
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 2 ] || fail "usage: $0 BINARY SOURCE_DIR"
count=0 failed=0
for example in "$2"/examples/*.txt; do
  [ -f "$example" ] || fail "no examples/*.txt in $2"
  name=$(basename "$example" .txt)
  [ -f "$2/examples/$name.expected" ] || fail "examples/$name.txt has no examples/$name.expected"
  count=$((count + 1))
  # Each in a subshell, so that one mismatch is reported and the others still run.
  (runExample "$1" "$2" "$name") || failed=$((failed + 1))
done
echo "$((count - failed)) of $count examples match"
[ "$failed" -eq 0 ]
