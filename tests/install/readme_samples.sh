#!/bin/sh
# The sample runs of the README show what the programs really do. A run to check is an indented
# block right after a line `<!-- sample run -->` (or `<!-- sample run on a terminal -->`, for a
# run that ends at the final prompt); its commands are run from a copy of the project's
# examples, in a UTF-8 locale, and their whole output is compared. In a block, blank lines
# before a "$ " line only separate the runs.
# Usage: readme_samples.sh README EXAMPLES_DIRECTORY PROGRAM...
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/example_runs.sh"
[ $# -ge 3 ] || fail "usage: $0 README EXAMPLES_DIRECTORY PROGRAM..."
readme=$1 examples=$2
shift 2
[ -f "$readme" ] || fail "$readme is missing"
[ -d "$examples" ] || fail "$examples is not a directory"
makeScratch
exampleWorkspace "$@"
mkdir "$scratch/blocks"
cp -R "$examples" "$scratch/work/examples"

LC_ALL=C awk -v blocks="$scratch/blocks" '
  function finish() {
    if (!inBlock) return
    if (pending == 0 && lines == 0) {
      printf "line %d: a sample run marker without an indented block after it\n", NR > "/dev/stderr"
      failed = 1
    }
    close(block)
    inBlock = 0
  }
  inBlock && /^    / {
    line = substr($0, 5)
    # Blank lines held back: they belong to the output unless a command follows.
    if (substr(line, 1, 2) != "$ ") for (; pending > 0; pending--) print "" > block
    pending = 0
    print line > block
    lines++
    next
  }
  inBlock && /^ *$/ { if (lines > 0) pending++; next }
  inBlock { finish() }
  /^<!-- sample run( on a terminal)? -->$/ {
    count++
    block = sprintf("%s/%03d", blocks, count)
    printf "" > block
    print block, ($0 ~ /terminal/ ? "yes" : "no")
    inBlock = 1
    lines = 0
    pending = 0
  }
  END { finish(); if (failed) exit 1 }
' "$readme" >"$scratch/manifest" || fail "cannot read the sample runs of $readme"

commands=0
export LC_ALL=C.UTF-8
while read -r block onTerminal; do
  checkRun "$block" "$onTerminal"
done <"$scratch/manifest"
[ "$commands" -gt 0 ] || fail "$readme marks no sample run to check"
echo "$(basename "$readme"): $commands sample commands agree"
